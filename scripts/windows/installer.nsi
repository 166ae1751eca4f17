; The Pelmatic installer: the programs, Qt, the templates into Program Files, a Start-menu entry,
; the .IM2 file association and an uninstaller. Built by scripts/windows/build:
;   makensis -DVERSION=0.1.0 -DSTAGE=<staged folder> -DOUTFILE=<setup.exe> -DICON=<pelmatic.ico> installer.nsi
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "Пельматик ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Pelmatic"
BrandingText "Tervanix Pelmatic ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Запустить Пельматик"
!define MUI_FINISHPAGE_RUN_FUNCTION RunAsTheUser

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pelmatic"
!define SHCNE_ASSOCCHANGED 0x08000000

Function .onInit
  ; An earlier installation's folder, from the registry view it was written in (InstallDirRegKey
  ; would read the 32-bit one), unless /D= names another.
  SetRegView 64
  ReadRegStr $0 HKLM "Software\Tervanix\Pelmatic" "InstallDir"
  StrCmp $0 "" done
  StrCmp $INSTDIR "$PROGRAMFILES64\Pelmatic" 0 done
  StrCpy $INSTDIR $0
done:
FunctionEnd

; The program started at the end runs as the user who is logged on, through Explorer, not with the
; installer's administrator rights (its settings would go to the administrator's registry).
Function RunAsTheUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\pelmatic.exe"'
FunctionEnd

Section "Pelmatic"
  SetRegView 64
  ; installed for the machine: the Start-menu entries are every user's, not the installing administrator's
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Tervanix\Pelmatic" "InstallDir" "$INSTDIR"

  CreateDirectory "$SMPROGRAMS\Пельматик"
  CreateShortcut "$SMPROGRAMS\Пельматик\Пельматик.lnk" "$INSTDIR\pelmatic.exe"
  CreateShortcut "$SMPROGRAMS\Пельматик\Удалить Пельматик.lnk" "$INSTDIR\uninstall.exe"

  ; archives of the meter open in Pelmatic
  WriteRegStr HKCR ".IM2" "" "Pelmatic.Archive"
  WriteRegStr HKCR "Pelmatic.Archive" "" "Архив ОМРА-ВТ.03"
  WriteRegStr HKCR "Pelmatic.Archive\DefaultIcon" "" "$INSTDIR\pelmatic.exe,0"
  WriteRegStr HKCR "Pelmatic.Archive\shell\open\command" "" '"$INSTDIR\pelmatic.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Пельматик"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tervanix"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pelmatic.exe,0"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  ; the user's settings (HKCU\Software\Tervanix\Pelmatic) and documents stay
  RMDir /r "$INSTDIR\templates"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\translations"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  RMDir "$INSTDIR"
  RMDir /r "$SMPROGRAMS\Пельматик"
  ReadRegStr $0 HKCR ".IM2" ""
  StrCmp $0 "Pelmatic.Archive" 0 +2
    DeleteRegKey HKCR ".IM2"
  DeleteRegKey HKCR "Pelmatic.Archive"
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Tervanix\Pelmatic"
  DeleteRegKey /ifempty HKLM "Software\Tervanix"
SectionEnd
