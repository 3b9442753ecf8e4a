# The target windows-installer: zemro-fwupdate-<version>-setup.exe in the build folder, made with
# NSIS (makensis) from installer.nsi. The files it packs come from an install of the build into a
# staging folder with stripped programs, so the installer ships what `cmake --install` ships and
# no debug information.
#
# Called at the end of the top-level CMakeLists.txt (see packaging/windows/CMakeLists.txt), once
# every target of the build exists: the updater and the real hidapi.dll may be defined anywhere.

function(zemro_windows_installer)
  find_program(ZEMRO_MAKENSIS makensis)
  if(NOT ZEMRO_MAKENSIS)
    message(STATUS "makensis not found: no target windows-installer (scripts/install-deps.sh "
      "installs NSIS)")
    return()
  endif()

  set(here ${PROJECT_SOURCE_DIR}/packaging/windows)
  set(folder ${CMAKE_BINARY_DIR}/installer)
  set(staging ${folder}/staging)
  set(setup ${CMAKE_BINARY_DIR}/zemro-fwupdate-${PROJECT_VERSION}-setup.exe)

  # What the installer puts into the program's folder, each name with the target that makes it.
  set(files zemro-isp.exe icon.ico)
  set(depends zemro-isp ${PROJECT_SOURCE_DIR}/tools/icon.ico)
  set(defines)
  if(TARGET zemro-fwupdate)
    list(PREPEND files zemro-fwupdate.exe)
    list(APPEND depends zemro-fwupdate)
    list(APPEND defines -DZEMRO_UPDATER)
  endif()
  if(TARGET zemro_hidapi_dll)
    # Installed as a target, so that the install strips it like the programs.
    install(TARGETS zemro_hidapi_dll RUNTIME DESTINATION ${ZEMRO_INSTALL_PROGRAM_DIR})
    list(APPEND files hidapi.dll)
    list(APPEND depends zemro_hidapi_dll)
  endif()

  # The list of shipped files for the test, and the installer's macros that add and remove them.
  list(JOIN files "\n" lines)
  file(CONFIGURE OUTPUT ${folder}/contents.txt CONTENT "${lines}\n" @ONLY)
  set(nsh "; Made by packaging/windows/installer.cmake from the list of shipped files.\n")
  string(APPEND nsh "!macro ZEMRO_INSTALL_FILES\n")
  foreach(name ${files})
    string(APPEND nsh "  File \"${staging}/${name}\"\n")
  endforeach()
  string(APPEND nsh "!macroend\n!macro ZEMRO_DELETE_FILES\n")
  foreach(name ${files})
    string(APPEND nsh "  Delete \"$INSTDIR\\${name}\"\n")
  endforeach()
  string(APPEND nsh "!macroend\n")
  file(CONFIGURE OUTPUT ${folder}/files.nsh CONTENT "${nsh}" @ONLY)

  # A fresh staging folder each time, so that nothing of an earlier build is packed.
  add_custom_command(OUTPUT ${setup}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${staging}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${staging} --config $<CONFIG> --strip
    COMMAND ${ZEMRO_MAKENSIS} -V2 -DZEMRO_VERSION=${PROJECT_VERSION} -DZEMRO_STAGING=${staging}
      -DZEMRO_FILES=${folder}/files.nsh -DZEMRO_ICON=${PROJECT_SOURCE_DIR}/tools/icon.ico
      -DZEMRO_OUTFILE=${setup} ${defines} ${here}/installer.nsi
    DEPENDS ${depends} ${here}/installer.nsi ${folder}/files.nsh
    COMMENT "Making the installer zemro-fwupdate-${PROJECT_VERSION}-setup.exe"
    VERBATIM)
  add_custom_target(windows-installer DEPENDS ${setup})
endfunction()
