; installer.nsi - the Windows installer of the ADDP tools, one per
; architecture, made by scripts/build-windows with Debian's makensis:
;
;   makensis -DARCH=x86_64|i686 -DSTAGE=<dist/windows/ARCH> -DVERSION=1.0.0
;            -DOUTFILE=<setup.exe> installer.nsi
;
; STAGE is the tree that cmake --install made for the architecture
; (bin/, include/, lib/). Scoutra.exe and Setupra.exe are installed, with
; their Start menu entries, when the stage holds them (the Windows build of
; the two programs); addp.dll, addp.exe, the finder's string table (addp.exe
; takes the default password from it), addp.h, the import library and the
; .def file always.
;
; Silent use: setup.exe /S [/D=C:\path] installs, uninstall.exe /S removes
; everything the installer put in place, and nothing else.

!ifndef ARCH | STAGE | VERSION | OUTFILE
  !error "define ARCH, STAGE, VERSION and OUTFILE"
!endif

Unicode true
!if "${ARCH}" == "x86_64"
  Target amd64-unicode
!else if "${ARCH}" == "i686"
  Target x86-unicode
!else
  !error "ARCH must be x86_64 or i686"
!endif

!define PRODUCT "ADDP Tools"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ADDPTools"
!define STARTMENU "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
!if "${ARCH}" == "x86_64"
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
!if "${ARCH}" == "x86_64"
  SetRegView 64
!endif
  SetShellVarContext all
FunctionEnd

Function un.onInit
!if "${ARCH}" == "x86_64"
  SetRegView 64
!endif
  SetShellVarContext all
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${STAGE}\bin\addp.dll"
  File "${STAGE}\bin\addp.exe"
  File "${STAGE}\bin\addp.conf"
!if /FileExists "${STAGE}\bin\Scoutra.exe"
  File "${STAGE}\bin\Scoutra.exe"
!endif
!if /FileExists "${STAGE}\bin\Setupra.exe"
  File "${STAGE}\bin\Setupra.exe"
!endif
  SetOutPath "$INSTDIR\include"
  File "${STAGE}\include\addp.h"
  SetOutPath "$INSTDIR\lib"
  File "${STAGE}\lib\libaddp.dll.a"
  File "${STAGE}\lib\addp.def"
  SetOutPath "$INSTDIR"

!if /FileExists "${STAGE}\bin\Scoutra.exe"
  CreateDirectory "${STARTMENU}"
  CreateShortcut "${STARTMENU}\Scoutra.lnk" "$INSTDIR\Scoutra.exe"
!endif
!if /FileExists "${STAGE}\bin\Setupra.exe"
  CreateDirectory "${STARTMENU}"
  CreateShortcut "${STARTMENU}\Setupra.lnk" "$INSTDIR\Setupra.exe"
!endif

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what the installer put in place; folders go only when
; they are empty, so nothing the user added there is lost.
Section "Uninstall"
  Delete "${STARTMENU}\Scoutra.lnk"
  Delete "${STARTMENU}\Setupra.lnk"
  RMDir "${STARTMENU}"

  Delete "$INSTDIR\addp.dll"
  Delete "$INSTDIR\addp.exe"
  Delete "$INSTDIR\addp.conf"
  Delete "$INSTDIR\Scoutra.exe"
  Delete "$INSTDIR\Setupra.exe"
  Delete "$INSTDIR\include\addp.h"
  RMDir "$INSTDIR\include"
  Delete "$INSTDIR\lib\libaddp.dll.a"
  Delete "$INSTDIR\lib\addp.def"
  RMDir "$INSTDIR\lib"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
