; The updater's Windows installer: puts the programs into one folder under Program Files, adds
; the updater to the Start menu and registers an uninstaller in the system's list of installed
; programs. Built by the target windows-installer (installer.cmake), which installs the stripped
; programs into a staging folder and passes:
;   ZEMRO_VERSION   the project version, "1.0.0"
;   ZEMRO_STAGING   the staging folder that holds the files to ship
;   ZEMRO_FILES     an include file with the macros ZEMRO_INSTALL_FILES and ZEMRO_DELETE_FILES,
;                   made from the list of shipped files
;   ZEMRO_ICON      the programs' icon
;   ZEMRO_OUTFILE   the installer to write
;   ZEMRO_UPDATER   defined when the updater itself is shipped (it gets the Start menu entry)
; Silent use: "setup.exe /S [/D=folder]" and "Uninstall.exe /S".

Unicode true
; The programs are 64-bit; a 64-bit installer also writes the 64-bit registry without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
ManifestSupportedOS Win10

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "${ZEMRO_FILES}"

!define PRODUCT "ZEMRO Firmware Update"
!define PUBLISHER "ZEMRO"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT} ${ZEMRO_VERSION}"
OutFile "${ZEMRO_OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${ZEMRO_VERSION}"

; The version resource of the installer; the uninstaller is made from the same stub and has it too.
VIProductVersion "${ZEMRO_VERSION}.0"
VIFileVersion "${ZEMRO_VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${ZEMRO_VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${ZEMRO_VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 The ZEMRO Firmware Update authors. MIT License."

!define MUI_ICON "${ZEMRO_ICON}"
!define MUI_UNICON "${ZEMRO_ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The Start menu entry is every user's, like the folder under Program Files.
Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  !insertmacro ZEMRO_INSTALL_FILES
  WriteUninstaller "$INSTDIR\Uninstall.exe"

!ifdef ZEMRO_UPDATER
  CreateShortcut "${SHORTCUT}" "$INSTDIR\zemro-fwupdate.exe" "" "$INSTDIR\zemro-fwupdate.exe" 0
!endif

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${ZEMRO_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\icon.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The list of programs shows the size in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes only what the installer put there, so that a folder chosen with other files in it keeps
; them; the folder itself goes when it is left empty.
Section "Uninstall"
  !insertmacro ZEMRO_DELETE_FILES
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
