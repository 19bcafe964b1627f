; The demo installer on a real installer engine, placed beside launch.exe as Setup.exe.
;
; It installs a small application under Program Files with an uninstall entry in the registry,
; honours "-s" (silent) and writes its log to the path that follows "-f2", the two switches that
; launch.exe hands on. Before it exits it hands the last step to a helper whose name ends in
; ".tmp" and that finishes a few seconds later, as many real installers do.
;
; makensis -DOUTFILE=... -DAPP_EXE=... -DHELPER_EXE=... -DVERSION=... setup.nsi
;
; With -DOWN_SWITCH_ONLY it is an installer as most are built: it knows only the engine's own
; silent switch, /S, and otherwise shows its wizard (the folder page, then the progress page), so
; that launch.exe's "-s" leaves it waiting for a person; a wrapper that gives it /S makes it
; silent.
; launch.exe starts its installer by this name only; the shim warning does not apply to a demo.
!pragma warning disable 9000
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include FileFunc.nsh
!include LogicLib.nsh

!define APP_NAME "Launch Demo App"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\LaunchDemoApp"
!define HELPER_NAME "launch-demo-finish.tmp"
!define HELPER_LIFETIME_MS 3000

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP_NAME}"
ShowInstDetails nevershow

!ifdef OWN_SWITCH_ONLY
Page directory
Page instfiles
!endif

Var LogPath
Var LogFile

Function .onInit
  SetRegView 64
  ${GetParameters} $R0
!ifndef OWN_SWITCH_ONLY
  ClearErrors
  ${GetOptionsS} $R0 "-s" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
!endif
  ClearErrors
  ${GetOptionsS} $R0 "-f2" $R1
  ${IfNot} ${Errors}
    ; The path stands in double quotes right after the switch: -f2"c:\csb.log"
    StrCpy $R2 $R1 1
    ${If} $R2 == '"'
      StrCpy $R1 $R1 "" 1
      StrCpy $R1 $R1 -1
    ${EndIf}
    StrCpy $LogPath $R1
  ${EndIf}
FunctionEnd

; Appends one line to the log when a log was asked for.
!macro Log text
  ${If} $LogFile != ""
    FileWrite $LogFile "${text}$\r$\n"
  ${EndIf}
!macroend

Section "Install"
  ${If} $LogPath != ""
    FileOpen $LogFile $LogPath w
  ${EndIf}
  !insertmacro Log "${APP_NAME} ${VERSION}: installation log"
  !insertmacro Log "Installing into $INSTDIR"

  SetOutPath "$INSTDIR"
  File "/oname=demo-app.exe" "${APP_EXE}"
  !insertmacro Log "Installed $INSTDIR\demo-app.exe"
  File "/oname=readme.txt" "readme.txt"
  !insertmacro Log "Installed $INSTDIR\readme.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  !insertmacro Log "Installed $INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  !insertmacro Log "Registered the uninstall entry HKLM\${UNINSTALL_KEY}"

  ; The last step runs in a helper that outlives this installer.
  SetOutPath "$TEMP"
  File "/oname=${HELPER_NAME}" "${HELPER_EXE}"
  !insertmacro Log "Handing the last step to $TEMP\${HELPER_NAME}"
  Exec '"$TEMP\${HELPER_NAME}" --sleep ${HELPER_LIFETIME_MS} --done'
  !insertmacro Log "Installer done"

  ${If} $LogFile != ""
    FileClose $LogFile
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetRegView 64
  Delete "$INSTDIR\demo-app.exe"
  Delete "$INSTDIR\readme.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
