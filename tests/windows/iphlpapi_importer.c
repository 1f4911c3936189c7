/* iphlpapi_importer.c - a program that imports the IP helper the usual way
 * (an entry in its import table): the planted-DLL test's control, which
 * shows that a planted IPHLPAPI.DLL beside a program is loaded when the
 * program imports it. */
#include <winsock2.h>
#include <iphlpapi.h>
#include <stdio.h>

int main(void) {
  ULONG size = 0;
  ULONG rc = GetAdaptersAddresses(AF_INET, 0, NULL, NULL, &size);
  printf("GetAdaptersAddresses: %lu\n", (unsigned long)rc);
  return 0;
}
