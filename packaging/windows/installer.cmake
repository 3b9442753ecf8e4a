# The target windows-installer: zemro-fwupdate-<version>-setup.exe in the build folder, made with
# NSIS (makensis) from installer.nsi. The files it packs come from an install of the build into a
# staging folder with stripped programs, so the installer ships what `cmake --install` ships and
# no debug information.
#
# Called at the end of the top-level CMakeLists.txt (see packaging/windows/CMakeLists.txt), once
# every target of the build exists: the updater and the real hidapi.dll may be defined anywhere.

# Writes `nsh`, the include file that tells installer.nsi which files it ships: the list
# ZEMRO_FILE_LIST (names relative to the install folder, separated by "|", kept in the uninstall
# entry so that a later version knows what to remove), and the macros ZEMRO_INSTALL_FILES and
# ZEMRO_DELETE_FILES that put them from `staging` into the folder and take them away again.
function(zemro_installer_files_nsh nsh staging)
  set(text "; Made by packaging/windows/installer.cmake from the list of shipped files.\n")
  set(names)
  set(install)
  set(delete)
  set(folders)
  foreach(name ${ARGN})
    string(REPLACE "/" "\\" windows_name "${name}")
    list(APPEND names "${windows_name}")
    get_filename_component(folder "${name}" DIRECTORY)
    if(folder AND NOT folder IN_LIST folders)
      list(APPEND folders ${folder})
      string(REPLACE "/" "\\" windows_folder "${folder}")
      string(APPEND install "  CreateDirectory \"$INSTDIR\\${windows_folder}\"\n")
    endif()
    string(APPEND install "  File \"/oname=${windows_name}\" \"${staging}/${name}\"\n")
    string(APPEND delete "  Delete \"$INSTDIR\\${windows_name}\"\n")
  endforeach()
  # Sub-folders go once they are empty, the deepest first.
  list(REVERSE folders)
  foreach(folder ${folders})
    string(REPLACE "/" "\\" windows_folder "${folder}")
    string(APPEND delete "  RMDir \"$INSTDIR\\${windows_folder}\"\n")
  endforeach()
  list(JOIN names "|" list)
  string(APPEND text "!define ZEMRO_FILE_LIST \"${list}\"\n")
  string(APPEND text "!macro ZEMRO_INSTALL_FILES\n${install}!macroend\n")
  string(APPEND text "!macro ZEMRO_DELETE_FILES\n${delete}!macroend\n")
  file(CONFIGURE OUTPUT ${nsh} CONTENT "${text}" @ONLY)
endfunction()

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
  set(licenses ${ZEMRO_INSTALL_PROGRAM_DIR}/licenses)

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

  # The licences of what the programs are made of, in a folder of their own: the project's, hidapi's
  # as its source carries them (it lets the user choose among them), and the notice of the
  # MinGW-w64 runtime and winpthreads, which are linked into the programs, as Debian ships it.
  set(license_files "${PROJECT_SOURCE_DIR}/LICENSE=ZEMRO Firmware Update.txt")
  if(TARGET zemro_hidapi_dll)
    foreach(name LICENSE LICENSE-bsd LICENSE-gpl3 LICENSE-orig)
      list(APPEND license_files "${zemro_hidapi_source}/${name}.txt=hidapi ${name}.txt")
    endforeach()
  endif()
  set(mingw_notice /usr/share/doc/mingw-w64-x86-64-dev/copyright)
  if(EXISTS ${mingw_notice})
    list(APPEND license_files "${mingw_notice}=MinGW-w64 runtime.txt")
  else()
    message(WARNING "${mingw_notice} is missing: the installer ships no MinGW-w64 runtime notice")
  endif()
  foreach(entry ${license_files})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    install(FILES ${source} DESTINATION ${licenses} RENAME "${name}")
    list(APPEND files "licenses/${name}")
    list(APPEND depends ${source})
  endforeach()

  # The list of shipped files for the test, and the installer's macros that add and remove them.
  list(JOIN files "\n" lines)
  file(CONFIGURE OUTPUT ${folder}/contents.txt CONTENT "${lines}\n" @ONLY)
  zemro_installer_files_nsh(${folder}/files.nsh ${staging} ${files})

  # The helper that makes the machine's folder, which the setup carries but does not install.
  list(APPEND depends zemro-setup-helper)
  set(makensis ${ZEMRO_MAKENSIS} -V2 -DZEMRO_STAGING=${staging}
    -DZEMRO_ICON=${PROJECT_SOURCE_DIR}/tools/icon.ico
    -DZEMRO_SETUP_HELPER=$<TARGET_FILE:zemro-setup-helper> ${defines})
  # A fresh staging folder each time, so that nothing of an earlier build is packed.
  add_custom_command(OUTPUT ${setup}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${staging}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${staging} --config $<CONFIG> --strip
    COMMAND ${makensis} -DZEMRO_VERSION=${PROJECT_VERSION} -DZEMRO_FILES=${folder}/files.nsh
      -DZEMRO_OUTFILE=${setup} ${here}/installer.nsi
    DEPENDS ${depends} ${here}/installer.nsi ${folder}/files.nsh
    COMMENT "Making the installer zemro-fwupdate-${PROJECT_VERSION}-setup.exe"
    VERBATIM)
  add_custom_target(windows-installer DEPENDS ${setup})

  # For the installer's test of an upgrade: a setup of the next major version, from the same
  # staging folder and script, that no longer ships icon.ico.
  math(EXPR next_major "${PROJECT_VERSION_MAJOR} + 1")
  set(next_version ${next_major}.0.0)
  set(next_files ${files})
  list(REMOVE_ITEM next_files icon.ico)
  zemro_installer_files_nsh(${folder}/files-next.nsh ${staging} ${next_files})
  set(next_setup ${folder}/zemro-fwupdate-${next_version}-test-setup.exe)
  add_custom_command(OUTPUT ${next_setup}
    COMMAND ${makensis} -DZEMRO_VERSION=${next_version} -DZEMRO_FILES=${folder}/files-next.nsh
      -DZEMRO_OUTFILE=${next_setup} ${here}/installer.nsi
    DEPENDS ${setup} ${here}/installer.nsi ${folder}/files-next.nsh zemro-setup-helper
    COMMENT "Making the test installer of version ${next_version}"
    VERBATIM)
  add_custom_target(windows-installer-next-version DEPENDS ${next_setup})
endfunction()
