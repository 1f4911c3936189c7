/* msvc_client.c - a client as a user of the platform's usual compiler builds
 * it: compiled by clang in that compiler's mode (--target=i686-pc-windows-msvc
 * or x86_64-pc-windows-msvc) with addp.h as the only header besides the
 * compiler's own, and linked by lld-link against addp.lib, the import library
 * shipped in lib/. No C run time and no Windows headers: the program is its
 * own entry point and reports through its exit status.
 *
 * Against the simulated devices of devices.conf it exits with 0 when every
 * step passed, else with the number of the first step that failed:
 *   1 ADDPOpen gave no handle
 *   2 a synchronous search did not find the four devices
 *   3 not every found record was taken
 *   4 the record of 02:4F:4B:57:00:01 is missing or not as sent
 *   5 a reboot with a wrong password did not return the device's refusal (3)
 *   6 the last error code is not the device's (7)
 *   7 the last error message is not the device's
 *   8 ADDPClose did not return 0, or the closed handle still works */
#include "addp.h"

static ADDPDeviceInfo records[8];

static int SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

/* The entry point that lld-link is told (/entry:ClientMain): its return
 * value is the process's exit status. */
int ClientMain(void) {
  static const MacAddress strict = {{0x02, 0x4F, 0x4B, 0x57, 0x00, 0x03}};
  static char message[256];
  ADDPHandle handle;
  int32_t found, taken, i;
  int sawFull = 0;

  handle = ADDPOpen(ADDP_MAGIC_DAZO);
  if (handle == 0) return 1;
  found = ADDPStartSyncSearchEx(handle, 1000, 10000);
  if (found != 4) return 2;
  taken = ADDPGetSearchResults(handle, records, 8);
  if (taken != found) return 3;
  for (i = 0; i < taken; ++i) {
    const ADDPDeviceInfo* d = &records[i];
    if (d->macAddress[5] != 0x01) continue;
    sawFull = d->size == ADDP_DEVICE_INFO_SIZE && SameText(d->hostName, "wine-full") &&
              SameText(d->productName, "ReriRerure TS 4") && d->radaZaduPort == 771;
  }
  if (!sawFull) return 4;
  if (ADDPRebootDevice(handle, &strict, "wrong-pw") != 3) return 5;
  if (ADDPGetLastError(handle) != 7) return 6;
  if (ADDPGetLastErrorMessage(handle, message, sizeof message) != 0 || !SameText(message,
                                                                                 "Z\xC5\x82"
                                                                                 "e has\xC5\x82o u\xC5\xBC"
                                                                                 "ytkownika root"))
    return 7;
  if (ADDPClose(handle) != 0 || ADDPGetLastError(handle) != -1) return 8;
  return 0;
}
