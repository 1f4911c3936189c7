/* planted_iphlpapi.c - a stand-in for the IP helper, built as IPHLPAPI.DLL,
 * that a user could put beside a program in a folder they can write to. A
 * program that loads it ends at once with exit status 77; it exports the
 * function the library uses, so that a program importing it would start
 * and run it rather than fail to start. */
#include <windows.h>

#define PLANTED_EXIT_STATUS 77

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) ExitProcess(PLANTED_EXIT_STATUS);
  return TRUE;
}

__declspec(dllexport) ULONG WINAPI
    GetAdaptersAddresses(ULONG family, ULONG flags, PVOID reserved, PVOID addresses, PULONG size) {
  (void)family;
  (void)flags;
  (void)reserved;
  (void)addresses;
  (void)size;
  return ERROR_NOT_SUPPORTED;
}
