; installer.nsi - the Windows installer of the ADDP tools, one per
; architecture, made by scripts/build-windows with Debian's makensis:
;
;   makensis -DARCH=x86_64|i686 -DSTAGE=<dist/windows/ARCH> -DVERSION=1.0.0
;            -DOUTFILE=<setup.exe> [-DSIGN=<scripts/sign-windows>] installer.nsi
;
; With SIGN, makensis signs the uninstaller that the installer writes, and
; then the installer, with that command (scripts/sign-windows).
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
;   - It takes only a folder of its own, and only administrators and SYSTEM
;     may change the installation. Refused before anything changes: drive
;     roots, system folders and anything in the Windows folder, names with
;     ";" or not written as a plain full path, a junction or link on the
;     path, an existing folder that Administrators or SYSTEM do not own or
;     that holds anything but an earlier installation's files. A new folder
;     is made with Administrators as its owner and its own access list
;     (Administrators and SYSTEM full control, Users read and execute,
;     nothing inherited from the folder above) in one step; an earlier
;     installation's folder gets that list, and its files are reset to it.
;     A folder where this cannot be done or does not hold (a drive without
;     access lists) is refused. Under Program Files this changes nothing
;     that matters; elsewhere (C:\Tools\addp) it takes away what the drive's
;     root lets every user do in new folders.
;   - addp.exe on the system PATH is an option (off on a new installation;
;     an upgrade keeps the choice). Only a folder protected as above goes on
;     PATH. The uninstaller takes the folder off PATH.
;   - The uninstall entry's QuietUninstallString runs the uninstaller in
;     place and returns its real exit status when it is done.
;
; Silent use:
;   setup.exe /S [/PATH=yes|no] [/D=C:\path]   install or upgrade
;   "C:\path\uninstall.exe" /S _?=C:\path       remove (QuietUninstallString)
; /D and _?= must come last. Exit status 0 on success, 2 when it refused.
; Without _?=, the uninstaller copies itself to the temporary folder, starts
; the copy and returns 0 at once, before the copy has done anything: that is
; how the system's own uninstall dialog runs it (UninstallString), not a way
; to learn the result.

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
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif
RequestExecutionLevel admin
; The installer's own manifest: sharp text on screens of more dots per inch.
ManifestDPIAware true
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

; ---- the installation folder's permissions -----------------------------
;
; Owner Administrators (O:BA); a protected access list (P: nothing inherited
; from the folder above), inherited by everything in the folder (OICI):
; SYSTEM and Administrators full control (FA), Users read and execute
; (0x1200a9 = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE).
!define FOLDER_SDDL "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
!define FOLDER_ACES "(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
; For the files in it: owner Administrators, no access entry of their own,
; only what the folder passes down.
!define FILE_SDDL "O:BAD:AI"
; A file only administrators and SYSTEM may read, nothing inherited.
!define PRIVATE_FILE_SDDL "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)"
!define SE_FILE_OBJECT 1
; OWNER_ | DACL_SECURITY_INFORMATION, with PROTECTED_ or UNPROTECTED_DACL_.
!define SI_OWNER_DACL 5
!define SI_PROTECTED 0x80000000
!define SI_UNPROTECTED 0x20000000

Var FolderProtected   ; 1 once $INSTDIR holds FOLDER_SDDL

; Sets the owner and access list of the file or folder $R1 from the
; security descriptor text $R2 with the flags $R3 (SI_PROTECTED or
; SI_UNPROTECTED). $R0 = 0 on success, else the Windows error code.
Function SetSecurity
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $1 0
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w R2, i 1, *p .r1, p 0) i .r0 ?e'
  Pop $5
  ${If} $0 == 0
    StrCpy $R0 $5
  ${Else}
    System::Call 'advapi32::GetSecurityDescriptorOwner(p r1, *p .r2, *i .r4) i .r0'
    System::Call 'advapi32::GetSecurityDescriptorDacl(p r1, *i .r4, *p .r3, *i .r5) i .r0'
    IntOp $4 ${SI_OWNER_DACL} | $R3
    System::Call 'advapi32::SetNamedSecurityInfoW(w R1, i ${SE_FILE_OBJECT}, i r4, p r2, p 0, p r3, p 0) i .R0'
    System::Call 'kernel32::LocalFree(p r1)'
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $R0 = the owner and access list of $R1 as text ("" when they cannot be
; read).
Function GetSecurity
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $R0 ""
  StrCpy $1 0
  System::Call 'advapi32::GetNamedSecurityInfoW(w R1, i ${SE_FILE_OBJECT}, i ${SI_OWNER_DACL}, p 0, p 0, p 0, p 0, *p .r1) i .r0'
  ${If} $0 == 0
    System::Call 'advapi32::ConvertSecurityDescriptorToStringSecurityDescriptorW(p r1, i 1, i ${SI_OWNER_DACL}, *p .r2, p 0) i .r0'
    ${If} $0 != 0
      System::Call '*$2(&w${NSIS_MAX_STRLEN} .R0)'
      System::Call 'kernel32::LocalFree(p r2)'
    ${EndIf}
    System::Call 'kernel32::LocalFree(p r1)'
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $R5 = 1 when the text $R0 (GetSecurity) is the folder's protection:
; owner Administrators, a protected list (D:P, whatever other flags the
; system shows) of exactly the three entries.
Function IsFolderProtection
  Push $0
  Push $1
  StrCpy $R5 0
  StrCpy $1 $R0 7
  ${If} $1 == "O:BAD:P"
    StrCpy $0 7
    ${Do}
      StrCpy $1 $R0 1 $0
      ${IfThen} $1 == "(" ${|} ${ExitDo} ${|}
      ${IfThen} $1 == "" ${|} ${ExitDo} ${|}
      IntOp $0 $0 + 1
    ${Loop}
    StrCpy $1 $R0 "" $0
    ${IfThen} $1 == "${FOLDER_ACES}" ${|} StrCpy $R5 1 ${|}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; $R6 = 1 when the installer runs under Wine, which takes access lists but
; keeps none (it shows ones made from the Unix file modes).
Function IsWine
  Push $0
  StrCpy $R6 0
  System::Call 'kernel32::GetModuleHandleW(w "ntdll.dll") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::GetProcAddress(p r0, m "wine_get_version") p .r0'
    ${IfThen} $0 P<> 0 ${|} StrCpy $R6 1 ${|}
  ${EndIf}
  Pop $0
FunctionEnd

; The names an earlier installation leaves in its folder, each with "f" (a
; file) or "d" (a folder): $R3 = the kind of the name $R2 (relative to
; $INSTDIR), "" when no installation puts it there.
Function KindOfInstalledName
  StrCpy $R3 ""
  ${Select} $R2
    ${Case5} "addp.dll" "addp.exe" "addp.conf" "LICENSE.txt" "README.txt"
      StrCpy $R3 "f"
    ${Case4} "Scoutra.exe" "Setupra.exe" "uninstall.exe" "strings.rc"
      StrCpy $R3 "f"
    ${Case4} "include\addp.h" "lib\libaddp.dll.a" "lib\addp.lib" "lib\addp.def"
      StrCpy $R3 "f"
    ${Case2} "include" "lib"
      StrCpy $R3 "d"
  ${EndSelect}
FunctionEnd

; $R5 = 1 when Administrators or SYSTEM own the file or folder $R1.
Function IsOwnedByAdministrators
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $R5 0
  StrCpy $1 0
  StrCpy $2 0
  System::Call 'advapi32::GetNamedSecurityInfoW(w R1, i ${SE_FILE_OBJECT}, i 1, *p .r1, p 0, p 0, p 0, *p .r2) i .r0'
  ${If} $0 == 0
    ; WinBuiltinAdministratorsSid, WinLocalSystemSid
    System::Call 'advapi32::IsWellKnownSid(p r1, i 26) i .r3'
    ${IfThen} $3 <> 0 ${|} StrCpy $R5 1 ${|}
    System::Call 'advapi32::IsWellKnownSid(p r1, i 22) i .r3'
    ${IfThen} $3 <> 0 ${|} StrCpy $R5 1 ${|}
    System::Call 'kernel32::LocalFree(p r2)'
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $R5 = 1 when the access list of $R1 lets every user read it: an entry
; that allows reading to Everyone, Authenticated Users or Users, and none
; that denies reading to anyone (or no access list at all). 0 when it
; cannot be read.
Function IsReadableByEveryUser
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  StrCpy $R5 0
  StrCpy $1 0
  StrCpy $2 0
  System::Call 'advapi32::GetNamedSecurityInfoW(w R1, i ${SE_FILE_OBJECT}, i 4, p 0, p 0, *p .r1, p 0, *p .r2) i .r0'
  ${If} $0 != 0
    Goto done
  ${EndIf}
  ${If} $1 P= 0
    StrCpy $R5 1
    Goto free
  ${EndIf}
  ; AclSizeInformation: the number of entries first.
  System::Alloc 12
  Pop $3
  System::Call 'advapi32::GetAclInformation(p r1, p r3, i 12, i 2) i .r0'
  System::Call '*$3(i .r4)'
  System::Free $3
  ${If} $0 == 0
    Goto free
  ${EndIf}
  StrCpy $9 0   ; 1 once an entry lets every user read
  StrCpy $5 0
  ${While} $5 < $4
    System::Call 'advapi32::GetAce(p r1, i r5, *p .r6) i .r0'
    ${If} $0 == 0
      StrCpy $9 0
      ${ExitWhile}
    ${EndIf}
    ; Type, flags, size, access mask; the SID follows.
    System::Call '*$6(&i1 .r7, &i1 .r8, &i2, i .r0)'
    IntOp $8 $8 & 0x08                 ; INHERIT_ONLY: not for this file
    IntOp $0 $0 & 0x90000001           ; GENERIC_READ, GENERIC_ALL, FILE_READ_DATA
    ${If} $8 == 0
    ${AndIf} $0 <> 0
      ${If} $7 == 1                    ; ACCESS_DENIED
        StrCpy $9 0
        ${ExitWhile}
      ${ElseIf} $7 == 0                ; ACCESS_ALLOWED
        IntPtrOp $6 $6 + 8
        ; WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid
        ${ForEach} $8 1 3 + 1
          ${Select} $8
            ${Case} 1
              StrCpy $3 1
            ${Case} 2
              StrCpy $3 17
            ${Case} 3
              StrCpy $3 27
          ${EndSelect}
          System::Call 'advapi32::IsWellKnownSid(p r6, i r3) i .r0'
          ${IfThen} $0 <> 0 ${|} StrCpy $9 1 ${|}
        ${Next}
      ${EndIf}
    ${EndIf}
    IntOp $5 $5 + 1
  ${EndWhile}
  StrCpy $R5 $9
free:
  System::Call 'kernel32::LocalFree(p r2)'
done:
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Var Wine           ; 1 under Wine (IsWine)
Var MadeFrom       ; the uppermost folder this run made on the way to $INSTDIR, or ""
Var Deepest        ; the deepest folder of $INSTDIR's path that exists, or ""
Var OldPwPrivate   ; 1 when strings.rc is not readable by every user

; Gives up on $INSTDIR for the reason $R4, with exit status 2, after
; removing the folders this run made for it.
Function RefuseFolder
  ${If} $MadeFrom != ""
    StrCpy $1 $INSTDIR
    ${Do}
      RMDir $1
      ${IfThen} $1 == $MadeFrom ${|} ${ExitDo} ${|}
      ${GetParent} $1 $1
      ${IfThen} $1 == "" ${|} ${ExitDo} ${|}
    ${Loop}
    StrCpy $MadeFrom ""
  ${EndIf}
  DetailPrint "$INSTDIR is refused: $R4"
  MessageBox MB_OK|MB_ICONSTOP \
    "${PRODUCT} cannot be installed in $INSTDIR: $R4. Only a folder of its own that administrators alone may change is safe for programs that administrators run: choose a new folder (on a local NTFS drive), or the folder of an earlier installation." \
    /SD IDOK
  SetErrorLevel 2
  Abort "Nothing was installed: $INSTDIR is refused: $R4."
FunctionEnd

; $R4 = why $INSTDIR is not a name the installer may take, "" when it is:
; a full path below a drive's root, written out (no ".", "..", doubled or
; short names), without ";" (which would split its entry on PATH), neither a
; system folder nor in the Windows folder, with no junction or link on the
; way (whose target would get the protection). $R7 = the deepest folder of
; the path that exists.
Function CheckFolderName
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $R4 ""
  StrCpy $R7 ""
  StrLen $2 $INSTDIR
  StrCpy $0 0
  ${While} $0 < $2
    StrCpy $1 $INSTDIR 1 $0
    ${If} $1 == ";"
      StrCpy $R4 "its name holds a semicolon, which would split its entry on PATH"
      Goto done
    ${EndIf}
    IntOp $0 $0 + 1
  ${EndWhile}
  StrCpy $0 $INSTDIR 1
  StrCpy $1 $INSTDIR 2 1
  ${If} $1 != ":\"
  ${OrIf} $0 == "\"
    StrCpy $R4 "it is not a folder on a drive (like C:\Tools\ADDP)"
    Goto done
  ${EndIf}
  ${If} $2 <= 3
    StrCpy $R4 "it is the root of a drive"
    Goto done
  ${EndIf}
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r0'
  ${If} $0 == 0
  ${OrIf} $1 != $INSTDIR
    StrCpy $R4 "it is not written as a plain full path (it is $1)"
    Goto done
  ${EndIf}
  ; System folders: the Windows folder and all in it; the roots of Program
  ; Files, Common Files, ProgramData, the users' profiles, the temporary
  ; folder.
  ${ForEach} $0 1 10 + 1
    ${Select} $0
      ${Case} 1
        StrCpy $1 $WINDIR
      ${Case} 2
        StrCpy $1 $PROGRAMFILES32
      ${Case} 3
        StrCpy $1 $PROGRAMFILES64
      ${Case} 4
        StrCpy $1 $COMMONFILES32
      ${Case} 5
        StrCpy $1 $COMMONFILES64
      ${Case} 6
        StrCpy $1 $APPDATA        ; all users: ProgramData
      ${Case} 7
        ReadEnvStr $1 "ProgramData"
      ${Case} 8
        StrCpy $1 $PROFILE
      ${Case} 9
        ${GetParent} $PROFILE $1
      ${Case} 10
        StrCpy $1 $TEMP
    ${EndSelect}
    ${If} $1 != ""
      ${If} $INSTDIR == $1
        StrCpy $R4 "it is a system folder"
        Goto done
      ${EndIf}
      StrLen $3 "$1\"
      StrCpy $4 $INSTDIR $3
      ${If} $0 == 1
      ${AndIf} $4 == "$1\"
        StrCpy $R4 "it is in the Windows folder"
        Goto done
      ${EndIf}
    ${EndIf}
  ${Next}
  ; Every folder on the way that exists: a folder, not a reparse point,
  ; named by its long name.
  StrCpy $0 2
  ${Do}
    ${Do}
      IntOp $0 $0 + 1
      StrCpy $1 $INSTDIR 1 $0
      ${IfThen} $1 == "\" ${|} ${ExitDo} ${|}
      ${IfThen} $1 == "" ${|} ${ExitDo} ${|}
    ${Loop}
    StrCpy $3 $INSTDIR $0
    System::Call 'kernel32::GetFileAttributesW(w r3) i .r4'
    ${IfThen} $4 = -1 ${|} ${ExitDo} ${|}
    IntOp $2 $4 & 0x400             ; FILE_ATTRIBUTE_REPARSE_POINT
    ${If} $2 <> 0
      StrCpy $R4 "$3 is a junction or link, whose target would be changed instead"
      Goto done
    ${EndIf}
    IntOp $2 $4 & 0x10              ; FILE_ATTRIBUTE_DIRECTORY
    ${If} $2 = 0
      StrCpy $R4 "$3 is a file"
      Goto done
    ${EndIf}
    System::Call 'kernel32::GetLongPathNameW(w r3, w .r2, i ${NSIS_MAX_STRLEN}) i .r4'
    ${If} $4 = 0
    ${OrIf} $2 != $3
      StrCpy $R4 "$3 is not written with its long name"
      Goto done
    ${EndIf}
    StrCpy $R7 $3
    ${IfThen} $1 == "" ${|} ${ExitDo} ${|}
  ${Loop}
done:
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $R4 = why the existing folder $INSTDIR is not one to take, "" when it is:
; Administrators or SYSTEM own it and everything in it, and it holds only
; the files of an earlier installation (each of its kind, none a reparse
; point). Under Wine, which shows every file as its user's, owners are not
; checked.
Function CheckExistingFolder
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $R4 ""
  ${If} $Wine != 1
    StrCpy $R1 $INSTDIR
    Call IsOwnedByAdministrators
    ${If} $R5 != 1
      StrCpy $R4 "neither Administrators nor SYSTEM own it"
      Goto done
    ${EndIf}
  ${EndIf}
  ; The folder's entries, then those of include\ and lib\ ($3: the
  ; subfolder being listed, with its backslash).
  StrCpy $3 ""
  ${Do}
    FindFirst $0 $1 "$INSTDIR\$3*"
    ${DoWhile} $1 != ""
      ${If} $1 != "."
      ${AndIf} $1 != ".."
        StrCpy $R2 "$3$1"
        Call KindOfInstalledName
        System::Call 'kernel32::GetFileAttributesW(w "$INSTDIR\$R2") i .r2'
        ${If} $R3 == ""
          StrCpy $R4 "it holds $R2, which is not of an earlier installation"
        ${ElseIf} $2 = -1
          StrCpy $R4 "$R2 in it cannot be read"
        ${Else}
          IntOp $R5 $2 & 0x400
          IntOp $2 $2 & 0x10
          ${If} $R5 <> 0
            StrCpy $R4 "$R2 in it is a junction or link"
          ${ElseIf} $R3 == "d"
          ${AndIf} $2 = 0
            StrCpy $R4 "$R2 in it is a file, not a folder"
          ${ElseIf} $R3 == "f"
          ${AndIf} $2 <> 0
            StrCpy $R4 "$R2 in it is a folder, not a file"
          ${ElseIf} $Wine != 1
            StrCpy $R1 "$INSTDIR\$R2"
            Call IsOwnedByAdministrators
            ${IfThen} $R5 != 1 ${|} StrCpy $R4 "neither Administrators nor SYSTEM own $R2 in it" ${|}
          ${EndIf}
        ${EndIf}
        ${If} $R4 != ""
          FindClose $0
          Goto done
        ${EndIf}
      ${EndIf}
      FindNext $0 $1
    ${Loop}
    FindClose $0
    ${If} $3 == ""
      StrCpy $3 "include\"
    ${ElseIf} $3 == "include\"
      StrCpy $3 "lib\"
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
done:
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Takes $INSTDIR, or refuses it (exit status 2, nothing changed): a name the
; installer may take (CheckFolderName), and when it exists, an earlier
; installation's (CheckExistingFolder). Runs before anything is changed.
Function CheckInstallFolder
  StrCpy $MadeFrom ""
  Call IsWine
  StrCpy $Wine $R6
  Call CheckFolderName
  ${IfThen} $R4 != "" ${|} Call RefuseFolder ${|}
  StrCpy $Deepest $R7
  ${If} $Deepest == $INSTDIR
    Call CheckExistingFolder
    ${IfThen} $R4 != "" ${|} Call RefuseFolder ${|}
    ${If} $Wine == 1
      DetailPrint "Wine shows every file as its user's: the owners of $INSTDIR and its files are not checked"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Makes the folders from $Deepest (the deepest that exists) down to $INSTDIR,
; each with the protected owner and access list from the start
; (CreateDirectory with that security descriptor): no moment in which a new
; folder has the rights of the one above. $R4 = why not, "" on success.
Function MakeProtectedFolders
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $R4 ""
  StrCpy $1 0
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${FOLDER_SDDL}", i 1, *p .r1, p 0) i .r0 ?e'
  Pop $2
  ${If} $0 == 0
    StrCpy $R4 "no security descriptor for it (error $2)"
    Goto done
  ${EndIf}
  ; SECURITY_ATTRIBUTES: nLength, lpSecurityDescriptor, bInheritHandle.
!if "${ARCH}" == "x86_64"
  System::Call '*(i 24, i 0, p r1, i 0, i 0) p .r3'
!else
  System::Call '*(i 12, p r1, i 0) p .r3'
!endif
  StrLen $0 $Deepest
  ${IfThen} $Deepest == "" ${|} StrCpy $0 2 ${|}
  ${Do}
    ; The next folder down: $INSTDIR up to the next backslash after $0.
    ${Do}
      IntOp $0 $0 + 1
      StrCpy $2 $INSTDIR 1 $0
      ${IfThen} $2 == "\" ${|} ${ExitDo} ${|}
      ${IfThen} $2 == "" ${|} ${ExitDo} ${|}
    ${Loop}
    StrCpy $2 $INSTDIR $0
    System::Call 'kernel32::CreateDirectoryW(w r2, p r3) i .R0 ?e'
    Pop $R1
    ${If} $R0 == 0
      StrCpy $R4 "$2 cannot be created (error $R1)"
      ${ExitDo}
    ${EndIf}
    ${IfThen} $MadeFrom == "" ${|} StrCpy $MadeFrom $2 ${|}
    ${IfThen} $2 == $INSTDIR ${|} ${ExitDo} ${|}
  ${Loop}
  System::Free $3
  System::Call 'kernel32::LocalFree(p r1)'
done:
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Makes $INSTDIR writable by administrators and SYSTEM only, then checks
; that it is; else removes the folders it made and gives up with exit
; status 2. Runs after CheckInstallFolder and before any file is written.
; A new folder is made with its protection; an earlier installation's folder
; gets it, and its files the folder's entries only, so what an unprotected
; folder let a user change is taken back.
Function ProtectInstallFolder
  StrCpy $FolderProtected 0
  StrCpy $OldPwPrivate 0
  ${If} $Deepest != $INSTDIR
    Call MakeProtectedFolders
    ${IfThen} $R4 != "" ${|} Call RefuseFolder ${|}
  ${Else}
    ; The string table of a build before addp.conf holds a password. One that
    ; not every user may read is closed to administrators before the folder
    ; passes its entries down, and is not carried into addp.conf (which every
    ; user reads).
    ${If} ${FileExists} "$INSTDIR\strings.rc"
      StrCpy $R1 "$INSTDIR\strings.rc"
      Call IsReadableByEveryUser
      ${If} $R5 != 1
        StrCpy $OldPwPrivate 1
        StrCpy $R2 "${PRIVATE_FILE_SDDL}"
        StrCpy $R3 ${SI_PROTECTED}
        Call SetSecurity
        ${If} $R0 != 0
          StrCpy $R4 "the permissions of strings.rc in it cannot be set (error $R0)"
          Call RefuseFolder
        ${EndIf}
      ${EndIf}
    ${EndIf}
    StrCpy $R1 "$INSTDIR"
    StrCpy $R2 "${FOLDER_SDDL}"
    StrCpy $R3 ${SI_PROTECTED}
    Call SetSecurity
    ${If} $R0 != 0
      StrCpy $R4 "its permissions cannot be set (error $R0)"
      Call RefuseFolder
    ${EndIf}
  ${EndIf}
  StrCpy $R1 "$INSTDIR"
  Call GetSecurity
  Call IsFolderProtection
  ${If} $R5 != 1
    ${If} $Wine != 1
      StrCpy $R4 "its permissions do not hold (it has $\"$R0$\")"
      Call RefuseFolder
    ${EndIf}
    DetailPrint "Wine keeps no access lists: the permissions of $INSTDIR are set, not checked"
  ${EndIf}
  DetailPrint "Only administrators and SYSTEM may change $INSTDIR"
  StrCpy $FolderProtected 1
  ${If} $MadeFrom != ""
    Return
  ${EndIf}
  ; What an earlier installation left there, with the owner and access
  ; entries it had, is given those of the folder.
  ${ForEach} $1 1 14 + 1
    ${Select} $1
      ${Case} 1
        StrCpy $2 "addp.dll"
      ${Case} 2
        StrCpy $2 "addp.exe"
      ${Case} 3
        StrCpy $2 "addp.conf"
      ${Case} 4
        StrCpy $2 "LICENSE.txt"
      ${Case} 5
        StrCpy $2 "Scoutra.exe"
      ${Case} 6
        StrCpy $2 "Setupra.exe"
      ${Case} 7
        StrCpy $2 "uninstall.exe"
      ${Case} 8
        StrCpy $2 "README.txt"
      ${Case} 9
        StrCpy $2 "include"
      ${Case} 10
        StrCpy $2 "include\addp.h"
      ${Case} 11
        StrCpy $2 "lib"
      ${Case} 12
        StrCpy $2 "lib\libaddp.dll.a"
      ${Case} 13
        StrCpy $2 "lib\addp.lib"
      ${Case} 14
        StrCpy $2 "lib\addp.def"
    ${EndSelect}
    ${If} ${FileExists} "$INSTDIR\$2"
      StrCpy $R1 "$INSTDIR\$2"
      StrCpy $R2 "${FILE_SDDL}"
      StrCpy $R3 ${SI_UNPROTECTED}
      Call SetSecurity
      ${If} $R0 != 0
        StrCpy $R4 "the permissions of $2 in it cannot be set (error $R0)"
        Call RefuseFolder
      ${EndIf}
    ${EndIf}
  ${Next}
  ; A string table every user could read gets the folder's entries too.
  ${If} ${FileExists} "$INSTDIR\strings.rc"
  ${AndIf} $OldPwPrivate != 1
    StrCpy $R1 "$INSTDIR\strings.rc"
    StrCpy $R2 "${FILE_SDDL}"
    StrCpy $R3 ${SI_UNPROTECTED}
    Call SetSecurity
    ${If} $R0 != 0
      StrCpy $R4 "the permissions of strings.rc in it cannot be set (error $R0)"
      Call RefuseFolder
    ${EndIf}
  ${EndIf}
FunctionEnd

; ---- installation -------------------------------------------------------

Section "-Checks"
  Call CheckInstallFolder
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
  Call ProtectInstallFolder
SectionEnd

; ---- carrying over the default password of 1.0.0 ----------------------
;
; Before addp.conf, addp.exe took the devices' default password from the
; string table strings.rc beside it: the first line "10033 "text"" (English
; first, then Polish; escapes \n \r \t, \x for x, "" for a quote). An
; upgrade of such an installation finds strings.rc and no addp.conf: a
; password changed there is carried over into the addp.conf that this
; installer writes, by the rules of the Debian packages (debian/NEWS):
;   - every "10033" line is read; texts at the factory password "mxqe" are
;     no change; when the changed ones agree, that value is carried over,
;     when they disagree nothing is (the administrator is told to choose);
;   - a value addp.conf cannot hold (not UTF-8, a control character, blanks
;     at either end, more than 255 bytes), or a file that cannot be read,
;     is not carried over either;
;   - an existing addp.conf is the administrator's and is never changed;
;   - the password is never shown or logged: the messages name files only.
;   - the new addp.conf is made in $INSTDIR like every installed file, and
;     takes the folder's permissions as they do: every user may read it. A
;     strings.rc that not every user could read is closed to administrators
;     before the folder is protected (ProtectInstallFolder), and its
;     password is not carried over: the administrator is told.
; Texts are handled as bytes (the table
; is UTF-8), two hexadecimal digits each.

Var OldPw        ; the changed password found, as hex bytes
Var OldPwFound   ; 1 once one was found
Var OldPwState   ; "" or why nothing is carried over

; Takes the text in $R1 (hex bytes) read from a "10033" line.
Function OldPwTake
  ${If} $R1 == "6D787165"   ; mxqe
    Return
  ${EndIf}
  ${If} $OldPwFound != 1
    StrCpy $OldPw $R1
    StrCpy $OldPwFound 1
  ${ElseIf} $OldPw != $R1
    StrCpy $OldPwState "strings.rc gives different passwords"
  ${EndIf}
FunctionEnd

; Reads $INSTDIR\strings.rc byte by byte into OldPw, OldPwFound, OldPwState.
Function OldPwRead
  Push $0
  Push $1
  Push $2
  Push $3
  Push $R1
  StrCpy $OldPw ""
  StrCpy $OldPwFound 0
  StrCpy $OldPwState ""
  ClearErrors
  FileOpen $0 "$INSTDIR\strings.rc" r
  ${If} ${Errors}
    StrCpy $OldPwState "strings.rc cannot be read"
    Goto done
  ${EndIf}
  ; $2 state: 0 line start, 1 in "10033" ($3 digits matched), 2 after the
  ; number, 3 blanks before the text, 4 in the text, 5 after a backslash,
  ; 6 after a quote in the text, 7 rest of a line.
  StrCpy $2 0
  StrCpy $3 0
  ${Do}
    ClearErrors
    FileReadByte $0 $1
    ${If} ${Errors}
      ${ExitDo}
    ${EndIf}
    ${If} $2 == 6
      ${If} $1 = 34         ; "" is a quote
        IntFmt $1 "%02X" $1
        StrCpy $R1 "$R1$1"
        StrCpy $2 4
        ${Continue}
      ${EndIf}
      Call OldPwTake
      StrCpy $2 7
    ${EndIf}
    ${If} $2 == 0
      ${If} $1 = 32
      ${OrIf} $1 = 9
        ${Continue}
      ${EndIf}
      StrCpy $2 1
      StrCpy $3 0
    ${EndIf}
    ${If} $2 == 1
      StrCpy $R1 "10033" 1 $3
      IntOp $R1 $R1 + 48    ; the digit's byte
      ${If} $1 = $R1
        IntOp $3 $3 + 1
        ${IfThen} $3 = 5 ${|} StrCpy $2 2 ${|}
        ${Continue}
      ${EndIf}
      StrCpy $2 7
    ${ElseIf} $2 == 2
      ${If} $1 = 32
      ${OrIf} $1 = 9
        StrCpy $2 3
        ${Continue}
      ${EndIf}
      StrCpy $2 7
    ${ElseIf} $2 == 3
      ${If} $1 = 32
      ${OrIf} $1 = 9
        ${Continue}
      ${ElseIf} $1 = 34
        StrCpy $R1 ""
        StrCpy $2 4
        ${Continue}
      ${EndIf}
      StrCpy $2 7
    ${ElseIf} $2 == 4
      ${If} $1 = 34
        StrCpy $2 6
      ${ElseIf} $1 = 92
        StrCpy $2 5
      ${ElseIf} $1 = 10
        StrCpy $OldPwState "strings.rc cannot be read"
        ${ExitDo}
      ${Else}
        IntFmt $1 "%02X" $1
        StrCpy $R1 "$R1$1"
      ${EndIf}
      ${Continue}
    ${ElseIf} $2 == 5
      ${If} $1 = 10
        StrCpy $OldPwState "strings.rc cannot be read"
        ${ExitDo}
      ${EndIf}
      ${If} $1 = 110      ; \n
        StrCpy $1 10
      ${ElseIf} $1 = 114  ; \r
        StrCpy $1 13
      ${ElseIf} $1 = 116  ; \t
        StrCpy $1 9
      ${EndIf}
      IntFmt $1 "%02X" $1
      StrCpy $R1 "$R1$1"
      StrCpy $2 4
      ${Continue}
    ${EndIf}
    ; State 7: the rest of the line.
    ${IfThen} $1 = 10 ${|} StrCpy $2 0 ${|}
  ${Loop}
  FileClose $0
  ${If} $OldPwState == ""
    ${If} $2 == 6
      Call OldPwTake
    ${ElseIf} $2 == 4
    ${OrIf} $2 == 5
      StrCpy $OldPwState "strings.rc cannot be read"
    ${EndIf}
  ${EndIf}
done:
  Pop $R1
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; OldPwState = why addp.conf cannot hold OldPw, if it cannot: the rules of
; the settings reader (UTF-8 without control characters but an inner tab,
; no blanks at either end, at most 255 bytes).
Function OldPwCheck
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrLen $0 $OldPw
  IntOp $0 $0 / 2         ; bytes
  ${If} $0 > 255
    StrCpy $OldPwState "the password in strings.rc is longer than 255 bytes"
    Goto done
  ${EndIf}
  ${If} $0 > 0
    StrCpy $1 $OldPw 2
    StrCpy $2 $OldPw "" -2
    ${If} $1 == "20"
    ${OrIf} $1 == "09"
    ${OrIf} $2 == "20"
    ${OrIf} $2 == "09"
      StrCpy $OldPwState "the password in strings.rc begins or ends with a blank"
      Goto done
    ${EndIf}
  ${EndIf}
  StrCpy $1 0             ; byte index
  StrCpy $3 0             ; continuation bytes still to come
  ${While} $1 < $0
    IntOp $2 $1 * 2
    StrCpy $2 $OldPw 2 $2
    IntOp $2 0x$2 + 0
    ${If} $3 > 0
      ${If} $2 < $4
      ${OrIf} $2 > $5
        StrCpy $OldPwState "the password in strings.rc is not UTF-8 text"
        Goto done
      ${EndIf}
      IntOp $3 $3 - 1
      StrCpy $4 0x80
      StrCpy $5 0xBF
    ${ElseIf} $2 < 0x20
    ${AndIf} $2 <> 9
      StrCpy $OldPwState "the password in strings.rc holds a control character"
      Goto done
    ${ElseIf} $2 = 0x7F
      StrCpy $OldPwState "the password in strings.rc holds a control character"
      Goto done
    ${ElseIf} $2 >= 0x80
      ; The lead byte: how many follow, and the range of the next one.
      StrCpy $4 0x80
      StrCpy $5 0xBF
      ${If} $2 >= 0xC2
      ${AndIf} $2 <= 0xDF
        StrCpy $3 1
      ${ElseIf} $2 = 0xE0
        StrCpy $3 2
        StrCpy $4 0xA0
      ${ElseIf} $2 = 0xED
        StrCpy $3 2
        StrCpy $5 0x9F
      ${ElseIf} $2 >= 0xE1
      ${AndIf} $2 <= 0xEF
        StrCpy $3 2
      ${ElseIf} $2 = 0xF0
        StrCpy $3 3
        StrCpy $4 0x90
      ${ElseIf} $2 >= 0xF1
      ${AndIf} $2 <= 0xF3
        StrCpy $3 3
      ${ElseIf} $2 = 0xF4
        StrCpy $3 3
        StrCpy $5 0x8F
      ${Else}
        StrCpy $OldPwState "the password in strings.rc is not UTF-8 text"
        Goto done
      ${EndIf}
    ${EndIf}
    IntOp $1 $1 + 1
  ${EndWhile}
  ${If} $3 > 0
    StrCpy $OldPwState "the password in strings.rc is not UTF-8 text"
  ${EndIf}
done:
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Writes addp.conf: the shipped file with its default-password line set to
; OldPw (and a comment saying where it came from).
Function OldPwWrite
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  SetOverwrite off
  File "/oname=$INSTDIR\addp.conf" "${STAGE}\bin\addp.conf"
  SetOverwrite on
  ClearErrors
  FileOpen $0 "$INSTDIR\addp.conf" r
  FileOpen $1 "$INSTDIR\addp.conf.new" w
  ${If} ${Errors}
    StrCpy $OldPwState "addp.conf could not be written"
    FileClose $0
    FileClose $1
    Delete "$INSTDIR\addp.conf.new"
    Goto done
  ${EndIf}
  ${Do}
    ClearErrors
    FileRead $0 $2
    ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
    StrCpy $3 $2 16
    ${If} $3 != "default-password"
      FileWrite $1 $2
      ${Continue}
    ${EndIf}
    StrCpy $4 "$\n"
    StrCpy $3 $2 "" -2
    ${IfThen} $3 == "$\r$\n" ${|} StrCpy $4 "$\r$\n" ${|}
    FileWrite $1 "# Carried over on the upgrade from 1.0.0, from strings.rc.$4default-password = "
    StrLen $2 $OldPw
    StrCpy $3 0
    ${While} $3 < $2
      StrCpy $5 $OldPw 2 $3
      FileWriteByte $1 0x$5
      IntOp $3 $3 + 2
    ${EndWhile}
    FileWrite $1 $4
  ${Loop}
  FileClose $0
  FileClose $1
  ClearErrors
  Delete "$INSTDIR\addp.conf"
  Rename "$INSTDIR\addp.conf.new" "$INSTDIR\addp.conf"
  ${If} ${Errors}
    StrCpy $OldPwState "addp.conf could not be written"
  ${EndIf}
done:
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "-Default password of 1.0.0"
  StrCpy $OldPwFound 0
  StrCpy $OldPwState ""
  ${If} ${FileExists} "$INSTDIR\strings.rc"
  ${AndIfNot} ${FileExists} "$INSTDIR\addp.conf"
    Call OldPwRead
  ${EndIf}
  ${If} $OldPwState == ""
  ${AndIf} $OldPwFound == 1
  ${AndIf} $OldPwPrivate == 1
    ; addp.conf is readable by every user: it must not hold what fewer
    ; could read.
    StrCpy $OldPwState "strings.rc was not readable by every user, and addp.conf is"
  ${EndIf}
  ${If} $OldPwState == ""
  ${AndIf} $OldPwFound == 1
    Call OldPwCheck
    ${If} $OldPwState == ""
      Call OldPwWrite
    ${EndIf}
  ${EndIf}
  ${If} $OldPwState != ""
    DetailPrint "The default password of strings.rc is not carried over into addp.conf: $OldPwState. Set default-password in $INSTDIR\addp.conf by hand."
    MessageBox MB_OK|MB_ICONINFORMATION "The default password of strings.rc is not carried over into addp.conf: $OldPwState. Set default-password in $INSTDIR\addp.conf by hand." /SD IDOK
  ${ElseIf} $OldPwFound == 1
    DetailPrint "The default password set in strings.rc was carried over into $INSTDIR\addp.conf."
  ${EndIf}
  StrCpy $OldPw ""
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
  ; Windows expands %NAME% in the system PATH: such a name would put
  ; another folder there.
  StrCpy $3 0
  ${Do}
    StrCpy $4 $INSTDIR 1 $3
    ${IfThen} $4 == "" ${|} ${ExitDo} ${|}
    ${IfThen} $4 == "%" ${|} ${ExitDo} ${|}
    IntOp $3 $3 + 1
  ${Loop}
  ${If} $FolderProtected != 1
    ; Every user's programs, and services, search PATH: a folder there that
    ; others may write to lets them run code as whoever searches it.
    StrCpy $PathResult "$INSTDIR is not protected against changes by other users"
  ${ElseIf} $4 == "%"
    StrCpy $PathResult "Windows would read the % in $INSTDIR as the start of a variable's name"
  ${ElseIf} $1 == 1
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
  ; In place (_?=), so that whoever runs it gets the real exit status.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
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
; port the search sent from, one of the tools' receive ports (23620-23651,
; receive-ports in addp.conf); a firewall cannot tie such an answer to the
; multicast request, and the first search of a program would raise
; Windows' prompt (whose Cancel makes a block rule). So each installed
; program gets one inbound rule of its own, for UDP from remote port 2362
; to the receive ports only, from any address (a device whose IP settings
; do not fit the network must still be found), on every profile: the
; network a device is met on is most often one Windows has not identified
; (a cable straight to the device), which Windows puts in the Public
; profile, so a rule for Domain and Private alone misses the tools' main
; case; the rule opens nothing for any other program in any profile:
;   name="ADDP Tools (64-bit) Scoutra.exe" dir=in action=allow
;   program="<folder>\Scoutra.exe" protocol=UDP remoteport=2362
;   localport=23620-23651 profile=any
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
    nsExec::ExecToLog '"${NETSH}" advfirewall firewall add rule name="${FIREWALL_RULE} ${program}" dir=in action=allow program="$INSTDIR\${program}" protocol=UDP remoteport=2362 localport=23620-23651 profile=any'
    Pop $0
    ${If} $0 == 0
      DetailPrint "Windows Defender Firewall: ${program} may receive the devices' answers (UDP from port 2362 to ports 23620-23651)"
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
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LEFTOVER" $1
  ${IfNot} ${Errors}
    Call un.RemoveLeftover
    Quit
  ${EndIf}
FunctionEnd

; ---- the uninstaller's own file -----------------------------------------
;
; Run in place (QuietUninstallString, _?=), the uninstaller cannot delete
; its own file, nor therefore the folder, while it runs. Once everything
; else is gone it starts "uninstall.exe /LEFTOVER", which copies itself to
; the temporary folder as every uninstaller run without _?= does: the copy
; waits until the first uninstaller has ended and removes uninstall.exe and
; the folder, if empty. Run from its temporary copy (UninstallString) the
; uninstaller deletes uninstall.exe itself.

; The leftover of an uninstallation only: nothing while this folder is
; still registered as installed.
Function un.RemoveLeftover
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    Return
  ${EndIf}
  ${ForEach} $1 1 150 + 1
    ClearErrors
    Delete "$INSTDIR\uninstall.exe"
    ${IfNotThen} ${FileExists} "$INSTDIR\uninstall.exe" ${|} ${ExitFor} ${|}
    Sleep 200
  ${Next}
  RMDir "$INSTDIR"
FunctionEnd

Function un.RemoveSelf
  Delete "$INSTDIR\uninstall.exe"
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    Exec '"$INSTDIR\uninstall.exe" /S /LEFTOVER'
  ${Else}
    RMDir "$INSTDIR"
  ${EndIf}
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
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Call un.RemoveSelf
SectionEnd
