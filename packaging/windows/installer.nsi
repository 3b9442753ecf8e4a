; The updater's Windows installer: puts the programs and their licences into one folder of their
; own under Program Files, adds the updater to the Start menu and registers an uninstaller in the
; system's list of installed programs. Built by the target windows-installer (installer.cmake),
; which installs the stripped programs into a staging folder and passes:
;   ZEMRO_VERSION   the project version, "1.0.0"
;   ZEMRO_STAGING   the staging folder that holds the files to ship
;   ZEMRO_FILES     an include file with the list ZEMRO_FILE_LIST and the macros
;                   ZEMRO_INSTALL_FILES and ZEMRO_DELETE_FILES, made from the list of shipped files
;   ZEMRO_ICON      the programs' icon
;   ZEMRO_OUTFILE   the installer to write
;   ZEMRO_UPDATER   defined when the updater itself is shipped (it gets the Start menu entry)
;   ZEMRO_SETUP_HELPER  the helper that makes the machine's folder and writes /URL= into it
;
; Silent use: "setup.exe /S [/URL=https://...] [/D=folder]" and "Uninstall.exe /S".
;
; The folder is the installer's own: it never overwrites a file that it did not put there, so a
; folder that holds a file of the same name and is not where this product is installed is
; refused. Running the setup again upgrades (or, for the same version, repairs) the install in
; its folder: the files of the earlier version that this one no longer ships are removed, and
; the person's own files and the machine's configuration stay.
;
; Exit statuses besides NSIS's own (0 done, 1 cancelled by the person, 2 aborted):
;   3  Windows is older than Windows 10 version 1607
;   4  /URL= gives no https address
;   5  the folder holds files of another program, or the product is installed in another folder
;   6  a newer version is installed (with /S; interactively the person is asked)
;   7  zemro-fwupdate.exe or zemro-isp.exe is running from the folder (with /S; interactively the
;      person is asked to close it)

Unicode true
; The programs are 64-bit; a 64-bit installer also writes the 64-bit registry without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
ManifestSupportedOS Win10

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WinVer.nsh"
!include "WordFunc.nsh"
!include "${ZEMRO_FILES}"

!define PRODUCT "ZEMRO Firmware Update"
!define PUBLISHER "ZEMRO"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; The machine's update address, read by every person's updater; $APPDATA is %ProgramData% once
; the shell folders are every user's (SetShellVarContext all). Every account may add files and
; folders under %ProgramData%, so the setup makes this folder the administrator's with its helper
; (setup_helper/machine_folder.h): whatever another account made there is renamed aside, and
; /URL= goes into a new file, never into one that is there.
!define MACHINE_CONFIG_DIR "$APPDATA\${PRODUCT}"
!define MACHINE_CONFIG "${MACHINE_CONFIG_DIR}\update-config.js"
; The programs call GetDpiForWindow and its family, which came with this build.
!define WINDOWS_10_1607_BUILD 14393

Name "${PRODUCT} ${ZEMRO_VERSION}"
OutFile "${ZEMRO_OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An upgrade proposes the folder of the install it replaces.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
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

; The update address given with /URL=, empty without one.
Var UpdateUrl

!define MUI_ICON "${ZEMRO_ICON}"
!define MUI_UNICON "${ZEMRO_ICON}"
!define MUI_ABORTWARNING
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE LeaveDirectory
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Takes the first name off the list in $R0 (names separated by "|") into $R1; $R1 is empty once
; the list is.
Function NextName
  Push $R2
  StrCpy $R1 ""
  ${Do}
    StrCpy $R2 $R0 1
    StrCpy $R0 $R0 "" 1
    ${If} $R2 == ""
    ${OrIf} $R2 == "|"
      ${Break}
    ${EndIf}
    StrCpy $R1 "$R1$R2"
  ${Loop}
  Pop $R2
FunctionEnd

; $R3 is 1 when this version ships the file named in $R4, else 0.
Function Ships
  Push $R0
  Push $R1
  StrCpy $R3 0
  StrCpy $R0 "${ZEMRO_FILE_LIST}"
  ${Do}
    Call NextName
    ${If} $R1 == ""
      ${Break}
    ${ElseIf} $R1 == $R4
      StrCpy $R3 1
      ${Break}
    ${EndIf}
  ${Loop}
  Pop $R1
  Pop $R0
FunctionEnd

; Why $INSTDIR cannot take this install, in $R0; empty when it can. The folder can when it is the
; one where this product is installed, or when it holds none of the files this setup would write.
; An install in another folder that is still there is not silently left behind.
Function FolderProblem
  Push $R1
  Push $R5
  StrCpy $R0 ""
  ReadRegStr $R5 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R5 != ""
  ${AndIf} $R5 != $INSTDIR
  ${AndIf} ${FileExists} "$R5\Uninstall.exe"
    StrCpy $R0 "${PRODUCT} is already installed in $R5. Choose that folder to upgrade or repair it, or uninstall it first."
  ${ElseIf} $R5 != $INSTDIR
    StrCpy $R0 "${ZEMRO_FILE_LIST}|Uninstall.exe"
    ${Do}
      Call NextName
      ${If} $R1 == ""
        ${Break}
      ${EndIf}
      ${If} ${FileExists} "$INSTDIR\$R1"
        StrCpy $R0 "The folder $INSTDIR already holds $R1, which this setup did not install. ${PRODUCT} does not overwrite another program's files: choose an empty folder."
        ${Break}
      ${EndIf}
    ${Loop}
  ${EndIf}
  Pop $R5
  Pop $R1
FunctionEnd

; Sets $R0 to $R1 when the program $INSTDIR\$R1 is running: a running program's file cannot be
; opened for writing.
Function CheckRunningFile
  ${If} ${FileExists} "$INSTDIR\$R1"
    ClearErrors
    FileOpen $R2 "$INSTDIR\$R1" a
    ${If} ${Errors}
      StrCpy $R0 $R1
    ${Else}
      FileClose $R2
    ${EndIf}
  ${EndIf}
FunctionEnd

; The program of this product that runs from $INSTDIR, in $R0; empty when none does.
Function RunningProgram
  Push $R1
  Push $R2
  StrCpy $R0 ""
  StrCpy $R1 "zemro-fwupdate.exe"
  Call CheckRunningFile
  StrCpy $R1 "zemro-isp.exe"
  Call CheckRunningFile
  Pop $R2
  Pop $R1
FunctionEnd

; Refuses a folder that is not the installer's own, with the reason; with /S the setup ends with
; status 5, and on the folder page the person chooses again.
!macro ZEMRO_CHECK_FOLDER
  Call FolderProblem
  ${If} $R0 != ""
    MessageBox MB_OK|MB_ICONSTOP "$R0" /SD IDOK
    ${If} ${Silent}
      SetErrorLevel 5
      Quit
    ${EndIf}
    Abort
  ${EndIf}
!macroend

; Nothing is touched while a program of this product runs from the folder: the person is asked
; to close it; with /S the setup ends with status 7.
!macro ZEMRO_CHECK_RUNNING
  ${Do}
    Call RunningProgram
    ${If} $R0 == ""
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R0 is running from $INSTDIR. Close it, then choose Retry." /SD IDCANCEL IDRETRY +3
    SetErrorLevel 7
    Quit
  ${Loop}
!macroend

; Takes /URL= from the command line: an https address only, written into a JavaScript string,
; so without a double quote or white space in it. Read here rather than with GetOptions, which
; would end the value at its first "/". The value ends at the next space; it may stand in double
; quotes.
Function ReadUrlOption
  ${GetParameters} $R0
  StrCpy $R0 " $R0"
  StrCpy $R1 ""
  StrLen $R4 $R0
  StrCpy $R3 "none"
  ${For} $R5 0 $R4
    StrCpy $R2 $R0 6 $R5
    ${If} $R2 == " /URL="
      IntOp $R5 $R5 + 6
      StrCpy $R1 $R0 "" $R5
      StrCpy $R3 "found"
      ${Break}
    ${EndIf}
  ${Next}
  ${If} $R3 == "none"
    StrCpy $UpdateUrl ""
    Return
  ${EndIf}
  ; The value up to the next space, or within its quotes.
  StrCpy $R2 $R1 1
  ${If} $R2 == '"'
    StrCpy $R1 $R1 "" 1
    StrCpy $R6 '"'
  ${Else}
    StrCpy $R6 " "
  ${EndIf}
  StrLen $R4 $R1
  ${For} $R5 0 $R4
    StrCpy $R2 $R1 1 $R5
    ${If} $R2 == $R6
      StrCpy $R1 $R1 $R5
      ${Break}
    ${EndIf}
  ${Next}

  StrCpy $R2 $R1 8
  StrCpy $R3 0
  ${If} $R2 != "https://"
  ${OrIf} $R1 == "https://"
    StrCpy $R3 1
  ${EndIf}
  StrLen $R4 $R1
  ${For} $R5 0 $R4
    StrCpy $R2 $R1 1 $R5
    ${If} $R2 == '"'
    ${OrIf} $R2 == " "
    ${OrIf} $R2 == "$\t"
      StrCpy $R3 1
    ${EndIf}
  ${Next}
  ${If} $R3 == 1
    MessageBox MB_OK|MB_ICONSTOP "The update address given with /URL= must be an https address, such as https://updates.example/latest.json, and was: $R1" /SD IDOK
    SetErrorLevel 4
    Quit
  ${EndIf}
  StrCpy $UpdateUrl $R1
FunctionEnd

Function .onInit
  ; The Start menu entry and the machine's configuration are every user's, like the folder under
  ; Program Files.
  SetShellVarContext all
  SetRegView 64

  ${IfNot} ${AtLeastWin10}
  ${OrIfNot} ${AtLeastBuild} ${WINDOWS_10_1607_BUILD}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs Windows 10 version 1607 or later." /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}

  Call ReadUrlOption

  ; An older setup over a newer install asks first; with /S it changes nothing.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $R0 != ""
    ${VersionCompare} $R0 "${ZEMRO_VERSION}" $R1
    ${If} $R1 == 1
      MessageBox MB_YESNO|MB_ICONQUESTION "${PRODUCT} $R0 is installed, which is newer than this setup's ${ZEMRO_VERSION}. Replace it with the older version?" /SD IDNO IDYES older_chosen
      SetErrorLevel 6
      Quit
      older_chosen:
    ${EndIf}
  ${EndIf}

  ; A silent setup shows no folder page, so the folder is checked here, before anything changes.
  ${If} ${Silent}
    !insertmacro ZEMRO_CHECK_FOLDER
    !insertmacro ZEMRO_CHECK_RUNNING
  ${EndIf}
FunctionEnd

Function LeaveDirectory
  !insertmacro ZEMRO_CHECK_FOLDER
  !insertmacro ZEMRO_CHECK_RUNNING
FunctionEnd

; Adds the size in bytes of $INSTDIR\$R1, when it is there, to $R6.
Function AddFileSize
  ClearErrors
  FileOpen $R2 "$INSTDIR\$R1" r
  ${IfNot} ${Errors}
    FileSeek $R2 0 END $R3
    FileClose $R2
    IntOp $R6 $R6 + $R3
  ${EndIf}
FunctionEnd

Section "Install"
  ; The files that the install being replaced put here and this version no longer ships.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstalledFiles"
  ${Do}
    Call NextName
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    StrCpy $R4 $R1
    Call Ships
    ${If} $R3 == 0
      Delete "$INSTDIR\$R1"
    ${EndIf}
  ${Loop}
  RMDir "$INSTDIR\licenses"

  SetOutPath "$INSTDIR"
  !insertmacro ZEMRO_INSTALL_FILES
  WriteUninstaller "$INSTDIR\Uninstall.exe"

!ifdef ZEMRO_UPDATER
  CreateShortcut "${SHORTCUT}" "$INSTDIR\zemro-fwupdate.exe" "" "$INSTDIR\zemro-fwupdate.exe" 0
!endif

  ; The machine's folder, the administrator's own, and the update address when one is given; an
  ; earlier address stays otherwise. What the helper does goes into the setup's log.
  InitPluginsDir
  ; The helper runs in the setup's own folder, so that nothing holds the install folder open.
  SetOutPath "$PLUGINSDIR"
  File "/oname=$PLUGINSDIR\zemro-setup-helper.exe" "${ZEMRO_SETUP_HELPER}"
  ${If} $UpdateUrl != ""
    nsExec::ExecToLog '"$PLUGINSDIR\zemro-setup-helper.exe" "${MACHINE_CONFIG_DIR}" "$UpdateUrl"'
  ${Else}
    nsExec::ExecToLog '"$PLUGINSDIR\zemro-setup-helper.exe" "${MACHINE_CONFIG_DIR}"'
  ${EndIf}
  Pop $R0
  ${If} $R0 != 0
    ${If} $UpdateUrl != ""
      MessageBox MB_OK|MB_ICONSTOP "The update address could not be written to ${MACHINE_CONFIG}. The setup's log says why." /SD IDOK
    ${Else}
      MessageBox MB_OK|MB_ICONSTOP "The folder ${MACHINE_CONFIG_DIR} could not be made the administrator's. The setup's log says why." /SD IDOK
    ${EndIf}
    SetErrorLevel 2
    Quit
  ${EndIf}
  ${If} $UpdateUrl != ""
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "UpdateConfigWritten" 1
  ${EndIf}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${ZEMRO_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\icon.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstalledFiles" "${ZEMRO_FILE_LIST}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The list of programs shows the size in KiB: that of the files put here, not of whatever else
  ; the folder holds.
  StrCpy $R6 0
  StrCpy $R0 "${ZEMRO_FILE_LIST}|Uninstall.exe"
  ${Do}
    Call NextName
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    Call AddFileSize
  ${Loop}
  IntOp $R6 $R6 + 1023
  IntOp $R6 $R6 / 1024
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $R6

  ; Out of the folder, which a process's current folder would hold open: an uninstall that
  ; follows at once can remove it.
  SetOutPath "$TEMP"
SectionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; Removes only what the installer put there, so that a person's own files stay; the folder itself
; goes when it is left empty. The machine's update address goes only when the setup wrote it.
Section "Uninstall"
  ; The current folder cannot be removed.
  SetOutPath "$TEMP"
  !insertmacro ZEMRO_DELETE_FILES
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  ReadRegDWORD $R0 HKLM "${UNINSTALL_KEY}" "UpdateConfigWritten"
  ${If} $R0 == 1
    Delete "${MACHINE_CONFIG}"
  ${EndIf}
  RMDir "${MACHINE_CONFIG_DIR}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
