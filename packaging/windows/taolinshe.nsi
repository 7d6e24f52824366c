# The Windows installer of the client, made by tools/windows-package.sh with makensis:
#   makensis -DVERSION=0.1 -DVERSION_4=0.1.0.0 -DFILES=files.nsh -DSIZE_KB=... -DICON=taolinshe.ico
#            -DSIDE_PICTURE=side.bmp -DOUT_FILE=TaoLinShe-0.1-setup.exe packaging/windows/taolinshe.nsi
# FILES is written by that script from the install tree: the macro InstallFiles puts every
# file of the tree under the installation folder, RemoveFiles takes exactly those away
# again, so the uninstaller never deletes a file it did not install.
#
# A per-user install: no administrator, the program in %LOCALAPPDATA%\Programs\TaoLinShe,
# the Start-menu entry and the entry under the member's installed programs in the member's
# own profile and registry (HKCU). /S installs and uninstalls silently, /D=folder (last on
# the command line) picks another folder. The client itself keeps its files in
# %LOCALAPPDATA%\taolinshe, which the uninstaller leaves alone: no client.ini lies beside
# bin\taolin.exe, so the client does not take its own folder as its run folder.
# A 64-bit installer, as the client is: Windows for x64 runs it like any program, and wine
# without its 32-bit half (Debian's wine64 alone) runs it too. Unicode, for the Chinese
# names.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh

!define PRODUCT "陶林社"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TaoLinShe"
!define PROGRAM "$INSTDIR\bin\taolin.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

!include "${FILES}"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\TaoLinShe"
# A second install finds the folder of the first.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_4}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=0 "CompanyName" "陶林社 (TaoLinShe)"
VIAddVersionKey /LANG=0 "LegalCopyright" "© 2026 陶林社 (TaoLinShe)"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_PICTURE}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "${PROGRAM}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString ClientRunning ${LANG_SIMPCHINESE} "${PRODUCT}正在运行。请先关闭它，再按“重试”。"

# Takes the program away while it is not running: a running taolin.exe cannot be deleted,
# and the uninstall stops before it has removed anything else. In silent mode it gives up.
!macro RemoveProgram un
  Function ${un}RemoveProgram
    retry:
      Delete "${PROGRAM}"
      IfFileExists "${PROGRAM}" 0 done
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ClientRunning)" /SD IDCANCEL IDRETRY retry
      Abort
    done:
  FunctionEnd
!macroend
!insertmacro RemoveProgram ""
!insertmacro RemoveProgram "un."

Section
  # Over an earlier installation: its files go first, so none that this version no longer
  # has is left behind. Its uninstaller runs in place (_?=) and is waited for.
  IfFileExists "$INSTDIR\uninstall.exe" 0 fresh
    Call RemoveProgram
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    Delete "$INSTDIR\uninstall.exe"
  fresh:

  !insertmacro InstallFiles
  SetOutPath "$INSTDIR"
  File "/oname=taolinshe.ico" "${ICON}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  # The entry starts the client in its own folder; the client finds its run folder itself.
  SetOutPath "$INSTDIR\bin"
  CreateShortcut "${SHORTCUT}" "${PROGRAM}" "" "$INSTDIR\taolinshe.ico" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "陶林社 (TaoLinShe)"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\taolinshe.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

# Removes what the installer put down and the folders it made, when empty: a file the
# member put into the installation folder keeps its folder. %LOCALAPPDATA%\taolinshe,
# the member's own, is not touched.
Section "Uninstall"
  Call un.RemoveProgram
  !insertmacro RemoveFiles
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\taolinshe.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
