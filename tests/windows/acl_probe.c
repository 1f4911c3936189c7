/* acl_probe.c - the owner and access list of a file or folder, as the
 * installer test reads and sets them:
 *
 *   acl_probe get PATH        prints them as security descriptor text
 *                             ("O:BAD:PAI(A;OICI;FA;;;SY)...")
 *   acl_probe set PATH TEXT   sets them from such a text; a protected list
 *                             ("D:P...") inherits nothing from the folder
 *                             above, any other gets what it passes down
 *
 * Exit status 0, or 1 with the Windows error on stderr. */
#define UNICODE
#define _UNICODE
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (argc == 3 && wcscmp(argv[1], L"get") == 0) {
    PSECURITY_DESCRIPTOR sd = NULL;
    DWORD rc = GetNamedSecurityInfoW(argv[2], SE_FILE_OBJECT, what, NULL, NULL, NULL, NULL, &sd);
    if (rc != ERROR_SUCCESS) {
      fprintf(stderr, "GetNamedSecurityInfo: error %lu\n", (unsigned long)rc);
      return 1;
    }
    LPWSTR text = NULL;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, what, &text, NULL)) {
      fprintf(stderr, "ConvertSecurityDescriptorToStringSecurityDescriptor: error %lu\n", GetLastError());
      return 1;
    }
    printf("%ls\n", text);
    LocalFree(text);
    LocalFree(sd);
    return 0;
  }
  if (argc == 4 && wcscmp(argv[1], L"set") == 0) {
    PSECURITY_DESCRIPTOR sd = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(argv[3], SDDL_REVISION_1, &sd, NULL)) {
      fprintf(stderr, "ConvertStringSecurityDescriptorToSecurityDescriptor: error %lu\n", GetLastError());
      return 1;
    }
    PSID owner = NULL;
    PACL dacl = NULL;
    BOOL present = FALSE, defaulted = FALSE;
    GetSecurityDescriptorOwner(sd, &owner, &defaulted);
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    const SECURITY_INFORMATION flags =
        what | (wcsstr(argv[3], L"D:P") != NULL ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    DWORD rc = SetNamedSecurityInfoW(argv[2], SE_FILE_OBJECT, flags, owner, NULL, dacl, NULL);
    LocalFree(sd);
    if (rc != ERROR_SUCCESS) {
      fprintf(stderr, "SetNamedSecurityInfo: error %lu\n", (unsigned long)rc);
      return 1;
    }
    return 0;
  }
  fprintf(stderr, "usage: acl_probe get PATH | acl_probe set PATH TEXT\n");
  return 2;
}
