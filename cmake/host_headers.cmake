# The header-only libraries of the MinGW-w64 cross build (CLI11, nlohmann/json, hidapi's
# declarations), taken from this machine's Debian packages. Only their own folders are offered to
# the compiler: the whole of /usr/include would put Linux's C headers before MinGW's.
set(zemro_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${zemro_host_headers})
foreach(folder CLI nlohmann hidapi)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: scripts/install-deps.sh installs it")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${zemro_host_headers}/${folder} SYMBOLIC)
endforeach()

add_library(CLI11::CLI11 INTERFACE IMPORTED)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
add_library(zemro_host_headers INTERFACE)
target_include_directories(zemro_host_headers SYSTEM INTERFACE ${zemro_host_headers})
set_target_properties(CLI11::CLI11 nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_LINK_LIBRARIES zemro_host_headers)
