# The real hidapi.dll that ships with the Windows programs, built by the cross build from Debian's
# hidapi source package (the same version as the Linux library), unchanged. The source is
# downloaded at configure time into the build folder, once; the DLL lands in <build>/hidapi/ as
# the target zemro_hidapi_dll. It is linked statically, so it needs only the system's DLLs, and
# carries the version resource that comes with the source.
enable_language(C)

set(zemro_hidapi_version 0.13.1)
set(zemro_hidapi_download ${CMAKE_BINARY_DIR}/hidapi-source)
set(zemro_hidapi_source ${zemro_hidapi_download}/hidapi-${zemro_hidapi_version})
if(NOT EXISTS ${zemro_hidapi_source}/windows/hid.c)
  message(STATUS "Downloading Debian's hidapi ${zemro_hidapi_version} source")
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-hidapi-source.sh ${zemro_hidapi_download}
    COMMAND_ERROR_IS_FATAL ANY)
endif()

add_library(zemro_hidapi_dll SHARED ${zemro_hidapi_source}/windows/hid.c
  ${zemro_hidapi_source}/windows/hidapi.rc)
target_include_directories(zemro_hidapi_dll PRIVATE ${zemro_hidapi_source}/hidapi)
target_link_libraries(zemro_hidapi_dll PRIVATE setupapi cfgmgr32)
# Built as its own project builds it: without the Windows settings that every one of our files
# gets (a lean windows.h lacks the device control codes it needs), and not held to our warnings.
target_compile_options(zemro_hidapi_dll PRIVATE -w -U_WIN32_WINNT -UWINVER -UUNICODE -U_UNICODE
  -UNOMINMAX -UWIN32_LEAN_AND_MEAN)
set_target_properties(zemro_hidapi_dll PROPERTIES
  OUTPUT_NAME hidapi
  PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/hidapi)
