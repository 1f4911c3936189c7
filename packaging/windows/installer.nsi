; installer.nsi - the Windows installer of the ADDP tools, one per
; architecture, made by scripts/build-windows with Debian's makensis:
;
;   makensis -DARCH=x86_64|i686 -DSTAGE=<dist/windows/ARCH> -DVERSION=1.0.0
;            -DOUTFILE=<setup.exe> installer.nsi
;
; STAGE is the tree that cmake --install made for the architecture (bin/,
; include/, lib/). Scoutra.exe and Setupra.exe are installed, with their
; Start menu entries, when the stage holds them; addp.dll, addp.exe, the
; settings file addp.conf, LICENSE.txt, addp.h and the import libraries
; (libaddp.dll.a for MinGW, addp.lib for the platform's usual compiler) and
; addp.def always.
;
; What an administrator can count on:
;   - Each architecture is its own product: its own uninstall entry
;     ("ADDP Tools (64-bit)" under ...\Uninstall\ADDPTools-x86_64, "(32-bit)"
;     under ADDPTools-i686) and Start menu folder, so both may be installed
;     side by side in their own folders; installing one into the folder of
;     the other is refused.
;   - Running it again upgrades in place: the folder of the installed copy
;     (InstallLocation) is the default, and the settings file addp.conf is
;     written only when it is absent, so an edited one is kept. The
;     uninstaller removes it with the rest.
;   - Nothing is replaced or removed while a program of the folder runs (or
;     addp.dll is loaded by another program): the installer asks to close it
;     and retry; a silent run gives up with exit status 2 and changes nothing.
;   - addp.exe on the system PATH is an option (off on a new installation;
;     an upgrade keeps the choice). The uninstaller takes the folder off PATH.
;
; Silent use:
;   setup.exe /S [/PATH=yes|no] [/D=C:\path]   install or upgrade
;   "C:\path\uninstall.exe" /S                  remove (QuietUninstallString)
; /D must come last. Exit status 0 on success, 2 when it refused.

!ifndef ARCH | STAGE | VERSION | OUTFILE
  !error "define ARCH, STAGE, VERSION and OUTFILE"
!endif

Unicode true
!if "${ARCH}" == "x86_64"
  Target amd64-unicode
  !define BITS "64-bit"
  !define OTHER_ARCH "i686"
  !define OTHER_BITS "32-bit"
!else if "${ARCH}" == "i686"
  Target x86-unicode
  !define BITS "32-bit"
  !define OTHER_ARCH "x86_64"
  !define OTHER_BITS "64-bit"
!else
  !error "ARCH must be x86_64 or i686"
!endif

!include LogicLib.nsh
!include Sections.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include x64.nsh

!define PRODUCT "ADDP Tools"
!define PUBLISHER "The Scoutra and Setupra authors"
!define UNINSTALL_ROOT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_ROOT}\ADDPTools-${ARCH}"
!define OTHER_KEY "${UNINSTALL_ROOT}\ADDPTools-${OTHER_ARCH}"
!define STARTMENU "$SMPROGRAMS\${PRODUCT} (${BITS})"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!searchparse /noerrors "${VERSION}" "" VERSION_MAJOR "." VERSION_MINOR "." VERSION_PATCH
!ifndef VERSION_PATCH
  !error "VERSION must be MAJOR.MINOR.PATCH"
!endif

Name "${PRODUCT} ${VERSION} (${BITS})"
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
; An upgrade goes where the installed copy is (a 32-bit installer reads the
; 32-bit view of the registry, where it also writes).
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

; The installer's own version resource.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) ${PUBLISHER}. MIT licence."
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${BITS} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

LicenseData "${STAGE}\bin\LICENSE.txt"
LicenseText "${PRODUCT} is free software under the MIT licence:" "I &Agree"

Page license
Page components
Page directory
Page instfiles
UninstallText "This removes ${PRODUCT} (${BITS}) from the folder below, with its settings file addp.conf (the devices' default password) and its entry on PATH."
UninstPage uninstConfirm
UninstPage instfiles

Var PathResult   ; "" or why PATH was left as it was

; ---- helpers shared by the installer and the uninstaller ---------------

!macro HELPERS un
; Sets $R9 to the files of $INSTDIR that are in use (a running program, or
; addp.dll loaded by one): Windows opens no such file for writing. Empty
; when none is.
Function ${un}FilesInUse
  Push $0
  Push $1
  Push $2
  StrCpy $R9 ""
  ${ForEach} $0 1 4 + 1
    ${Select} $0
      ${Case} 1
        StrCpy $1 "Scoutra.exe"
      ${Case} 2
        StrCpy $1 "Setupra.exe"
      ${Case} 3
        StrCpy $1 "addp.exe"
      ${Case} 4
        StrCpy $1 "addp.dll"
    ${EndSelect}
    ${If} ${FileExists} "$INSTDIR\$1"
      ClearErrors
      FileOpen $2 "$INSTDIR\$1" a
      ${If} ${Errors}
        StrCpy $R9 "$R9$\r$\n    $1"
      ${Else}
        FileClose $2
      ${EndIf}
    ${EndIf}
  ${Next}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Asks to close what uses the folder's files until none does; a silent run,
; or an administrator who cancels, ends here with exit status 2 and nothing
; changed.
Function ${un}WaitUntilNotInUse
  ${Do}
    Call ${un}FilesInUse
    ${If} $R9 == ""
      Return
    ${EndIf}
    DetailPrint "In use:$R9"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "These files in $INSTDIR are in use:$R9$\r$\n$\r$\nClose Scoutra, Setupra, addp and any program that uses addp.dll, then choose Retry." \
      /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort "Nothing was changed: files in $INSTDIR are in use."
    retry:
  ${Loop}
FunctionEnd

; The system PATH (HKLM, REG_EXPAND_SZ, kept unexpanded) in $R0, or the
; error flag when it cannot be read whole: NSIS strings hold
; ${NSIS_MAX_STRLEN} characters, a longer value reads as an error, and PATH
; is then left alone rather than written back shorter.
Function ${un}ReadSystemPath
  ClearErrors
  ReadRegStr $R0 HKLM "${ENVIRONMENT_KEY}" "Path"
FunctionEnd

; $R2 = $R0 (a PATH) without the entries that name $INSTDIR (with or
; without a final backslash, in any case); $R3 = 1 if there was one. Every
; other entry is kept as it was, empty ones included.
Function ${un}PathWithoutInstDir
  Push $0
  Push $1
  Push $2
  StrCpy $R2 ""
  StrCpy $R3 0
  StrCpy $0 0     ; index into $R0
  StrCpy $1 ""    ; the entry read so far
  StrCpy $2 0     ; 1 once an entry was kept
  ${Do}
    StrCpy $R4 $R0 1 $0
    ${If} $R4 == ";"
    ${OrIf} $R4 == ""
      ${If} $1 == $INSTDIR
      ${OrIf} $1 == "$INSTDIR\"
        StrCpy $R3 1
      ${ElseIf} $2 == 1
        StrCpy $R2 "$R2;$1"
      ${Else}
        StrCpy $R2 $1
        StrCpy $2 1
      ${EndIf}
      StrCpy $1 ""
      ${IfThen} $R4 == "" ${|} ${ExitDo} ${|}
    ${Else}
      StrCpy $1 "$1$R4"
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Takes $INSTDIR off the system PATH when it is there.
Function ${un}RemoveFromPath
  Call ${un}ReadSystemPath
  ${If} ${Errors}
    StrCpy $PathResult "the system PATH is too long for this installer to change; remove $INSTDIR from it by hand"
    DetailPrint $PathResult
    Return
  ${EndIf}
  Call ${un}PathWithoutInstDir
  ${If} $R3 == 1
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $R2
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    DetailPrint "Removed $INSTDIR from the system PATH"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro HELPERS ""
!insertmacro HELPERS "un."

; $R0 is "1" when $INSTDIR is on the system PATH.
Function IsOnPath
  Call ReadSystemPath
  StrCpy $R1 0
  ${IfNot} ${Errors}
    Call PathWithoutInstDir
    StrCpy $R1 $R3
  ${EndIf}
  StrCpy $R0 $R1
FunctionEnd

; ---- installation -------------------------------------------------------

Section "-Checks"
  ; The other architecture's installation in this folder would be
  ; overwritten, and its uninstaller would then remove these files. 32-bit
  ; Windows holds no 64-bit installation (and has no 64-bit registry view
  ; to look in).
  StrCpy $0 ""
!if "${ARCH}" == "x86_64"
  SetRegView 32
  ReadRegStr $0 HKLM "${OTHER_KEY}" "InstallLocation"
  SetRegView 64
!else
  ${If} ${RunningX64}
    SetRegView 64
    ReadRegStr $0 HKLM "${OTHER_KEY}" "InstallLocation"
    SetRegView 32
  ${EndIf}
!endif
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    MessageBox MB_OK|MB_ICONSTOP \
      "The ${OTHER_BITS} ${PRODUCT} are installed in $INSTDIR. Choose another folder for the ${BITS} ones, or uninstall the ${OTHER_BITS} ones first." \
      /SD IDOK
    SetErrorLevel 2
    Abort "Nothing was changed: the ${OTHER_BITS} ${PRODUCT} are installed in $INSTDIR."
  ${EndIf}
  Call WaitUntilNotInUse
SectionEnd

Section "${PRODUCT} (required)" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\bin\addp.dll"
  File "${STAGE}\bin\addp.exe"
  File "${STAGE}\bin\LICENSE.txt"
!if /FileExists "${STAGE}\bin\Scoutra.exe"
  File "${STAGE}\bin\Scoutra.exe"
!endif
!if /FileExists "${STAGE}\bin\Setupra.exe"
  File "${STAGE}\bin\Setupra.exe"
!endif
  ; The administrator's settings: written only when absent, so an upgrade
  ; keeps the edited file.
  SetOverwrite off
  File "${STAGE}\bin\addp.conf"
  SetOverwrite on
  ; Earlier builds read the default password from a string table here.
  Delete "$INSTDIR\strings.rc"
  SetOutPath "$INSTDIR\include"
  File "${STAGE}\include\addp.h"
  SetOutPath "$INSTDIR\lib"
  File "${STAGE}\lib\libaddp.dll.a"
  File "${STAGE}\lib\addp.lib"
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
SectionEnd

Section /o "addp.exe on the system PATH" SecPath
  StrCpy $PathResult ""
  Call ReadSystemPath
  StrCpy $1 0
  ${IfThen} ${Errors} ${|} StrCpy $1 1 ${|}
  ; Room for ";" and the folder within the longest string NSIS holds.
  StrLen $0 $R0
  StrLen $2 $INSTDIR
  IntOp $0 $0 + $2
  IntOp $0 $0 + 1
  ${If} $1 == 1
  ${OrIf} $0 >= ${NSIS_MAX_STRLEN}
    StrCpy $PathResult "the system PATH is too long for this installer to change; add $INSTDIR to it by hand"
  ${Else}
    Call PathWithoutInstDir
    ${If} $R3 != 1
      ${If} $R0 == ""
        WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$INSTDIR"
      ${Else}
        WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$R0;$INSTDIR"
      ${EndIf}
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
      DetailPrint "Added $INSTDIR to the system PATH"
    ${EndIf}
  ${EndIf}
  ${If} $PathResult != ""
    DetailPrint "PATH left as it was: $PathResult"
    MessageBox MB_OK|MB_ICONINFORMATION "PATH left as it was: $PathResult." /SD IDOK
  ${EndIf}
SectionEnd

Section "-Register"
  ; An upgrade whose PATH option was cleared takes the folder off PATH.
  ${IfNot} ${SectionIsSelected} ${SecPath}
    Call RemoveFromPath
  ${EndIf}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (${BITS})"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  ${If} ${FileExists} "$INSTDIR\Scoutra.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Scoutra.exe,0"
  ${Else}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe,0"
  ${EndIf}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
!if "${ARCH}" == "x86_64"
  SetRegView 64
!endif
  SetShellVarContext all
  ; The PATH option: /PATH=yes or /PATH=no, else as the installed copy has
  ; it (off on a new installation).
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH=" $1
  ${If} ${Errors}
    Call IsOnPath
    StrCpy $1 "no"
    ${IfThen} $R0 == 1 ${|} StrCpy $1 "yes" ${|}
  ${EndIf}
  ${If} $1 == "yes"
    !insertmacro SelectSection ${SecPath}
  ${Else}
    !insertmacro UnselectSection ${SecPath}
  ${EndIf}
FunctionEnd

; ---- Windows Defender Firewall --------------------------------------------
; The devices answer a search by unicast UDP from their port 2362 to the
; port the search sent from; a firewall cannot tie such an answer to the
; multicast request, and the first search of a program would raise
; Windows' prompt (whose Cancel makes a block rule). So each installed
; program gets one inbound rule of its own, on every profile, from any
; address (a device whose IP settings do not fit the network must still be
; found):
;   name="ADDP Tools (64-bit) Scoutra.exe" dir=in action=allow
;   program="<folder>\Scoutra.exe" protocol=UDP remoteport=2362 profile=any
; and the same for Setupra.exe and addp.exe ("(32-bit)" in the names of
; the i686 installer, so the two installations keep their own rules). An
; upgrade deletes the rule by its name before adding it again, so there is
; one; the uninstaller deletes exactly these names. A block rule that an
; earlier prompt made is the user's and stays (a block rule wins over an
; allow rule: README.txt says how to find it).
; NETSH can name another netsh for the tests (makensis -DNETSH=...).
!ifndef NETSH
  !define NETSH "$SYSDIR\netsh.exe"
!endif
!define FIREWALL_RULE "${PRODUCT} (${BITS})"

!macro FIREWALL_DELETE_RULE program
  nsExec::ExecToLog '"${NETSH}" advfirewall firewall delete rule name="${FIREWALL_RULE} ${program}"'
  Pop $0
!macroend

!macro FIREWALL_ADD_RULE program
  ${If} ${FileExists} "$INSTDIR\${program}"
    !insertmacro FIREWALL_DELETE_RULE "${program}"
    nsExec::ExecToLog '"${NETSH}" advfirewall firewall add rule name="${FIREWALL_RULE} ${program}" dir=in action=allow program="$INSTDIR\${program}" protocol=UDP remoteport=2362 profile=any'
    Pop $0
    ${If} $0 == 0
      DetailPrint "Windows Defender Firewall: ${program} may receive the devices' answers (UDP from port 2362)"
    ${Else}
      DetailPrint "Windows Defender Firewall: no rule for ${program} (netsh: $0); README.txt gives the command"
    ${EndIf}
  ${EndIf}
!macroend

Section "-Firewall"
  !insertmacro FIREWALL_ADD_RULE "Scoutra.exe"
  !insertmacro FIREWALL_ADD_RULE "Setupra.exe"
  !insertmacro FIREWALL_ADD_RULE "addp.exe"
  ; The readme with the firewall commands, as in the zip.
  SetOutPath "$INSTDIR"
  File "${STAGE}\bin\README.txt"
SectionEnd

; Before the files go (the uninstaller's sections run in this order).
Section "un.Firewall"
  Call un.WaitUntilNotInUse
  !insertmacro FIREWALL_DELETE_RULE "Scoutra.exe"
  !insertmacro FIREWALL_DELETE_RULE "Setupra.exe"
  !insertmacro FIREWALL_DELETE_RULE "addp.exe"
  Delete "$INSTDIR\README.txt"
SectionEnd

; ---- removal ------------------------------------------------------------

Function un.onInit
!if "${ARCH}" == "x86_64"
  SetRegView 64
!endif
  SetShellVarContext all
FunctionEnd

; Removes exactly what the installer put in place, the settings file
; included; folders go only when they are empty, so nothing the user added
; there is lost.
Section "Uninstall"
  Call un.WaitUntilNotInUse

  Delete "${STARTMENU}\Scoutra.lnk"
  Delete "${STARTMENU}\Setupra.lnk"
  RMDir "${STARTMENU}"

  Call un.RemoveFromPath

  Delete "$INSTDIR\addp.dll"
  Delete "$INSTDIR\addp.exe"
  Delete "$INSTDIR\addp.conf"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\strings.rc"
  Delete "$INSTDIR\Scoutra.exe"
  Delete "$INSTDIR\Setupra.exe"
  Delete "$INSTDIR\include\addp.h"
  RMDir "$INSTDIR\include"
  Delete "$INSTDIR\lib\libaddp.dll.a"
  Delete "$INSTDIR\lib\addp.lib"
  Delete "$INSTDIR\lib\addp.def"
  RMDir "$INSTDIR\lib"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
