/* c_client.c - a plain C program that uses libaddp.so the way a third-party
 * tool would: it includes addp.h as C (the record's layout assertions are
 * checked by the C compiler too), loads the shared library at run time,
 * finds the sixteen functions by name and calls the ones that send nothing.
 *
 * usage: c_client PATH-TO-libaddp.so
 * Prints "N passed, N failed" and exits non-zero on any failure. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "addp.h"
#include "c_check.h"

int main(int argc, char** argv) {
  static const char* const names[] = {"ADDPOpen",
                                      "ADDPClose",
                                      "ADDPGetLastError",
                                      "ADDPGetLastErrorMessage",
                                      "ADDPStartSyncSearch",
                                      "ADDPStartSyncSearchEx",
                                      "ADDPStartAsyncSearchCallback",
                                      "ADDPStartAsyncSearchMessage",
                                      "ADDPStartAsyncSearchEvent",
                                      "ADDPGetSearchResultCount",
                                      "ADDPGetSearchResults",
                                      "ADDPStopSearch",
                                      "ADDPGetDeviceInfo",
                                      "ADDPRebootDevice",
                                      "ADDPSetNetwork",
                                      "ADDPSetDHCP"};
  void* library;
  size_t i;
  ADDPHandle(ADDP_CALL * addpOpen)(uint32_t);
  int32_t(ADDP_CALL * addpClose)(ADDPHandle);
  int32_t(ADDP_CALL * lastError)(ADDPHandle);
  int32_t(ADDP_CALL * lastMessage)(ADDPHandle, char*, uint32_t);
  int32_t(ADDP_CALL * startEvent)(ADDPHandle, ADDPEvent);
  int32_t(ADDP_CALL * resultCount)(ADDPHandle);
  int32_t(ADDP_CALL * rebootDevice)(ADDPHandle, const MacAddress*, const char*);
  ADDPHandle handle;
  char message[256];
  char longPassword[300];
  int pipeFds[2];
  const MacAddress device = {{0x02, 0x4F, 0x4B, 0x00, 0x00, 0x01}};

  if (argc != 2) {
    fprintf(stderr, "usage: c_client PATH-TO-libaddp.so\n");
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "c_client: %s\n", dlerror());
    return 1;
  }
  for (i = 0; i < sizeof names / sizeof names[0]; ++i) check(dlsym(library, names[i]) != NULL, names[i]);

  *(void**)&addpOpen = dlsym(library, "ADDPOpen");
  *(void**)&addpClose = dlsym(library, "ADDPClose");
  *(void**)&lastError = dlsym(library, "ADDPGetLastError");
  *(void**)&lastMessage = dlsym(library, "ADDPGetLastErrorMessage");
  *(void**)&startEvent = dlsym(library, "ADDPStartAsyncSearchEvent");
  *(void**)&resultCount = dlsym(library, "ADDPGetSearchResultCount");
  *(void**)&rebootDevice = dlsym(library, "ADDPRebootDevice");
  if (check_failed) goto done;

  check(sizeof(ADDPDeviceInfo) == ADDP_DEVICE_INFO_SIZE, "the record is 1144 bytes in C too");
  check(addpOpen(0) == NULL, "a magic of 0 opens nothing");

  handle = addpOpen(ADDP_MAGIC_DAZO);
  check(handle != NULL, "ADDPOpen");
  if (handle == NULL) goto done;
  check(lastError(handle) == 0, "a new handle's last error is 0");
  memset(message, 'x', sizeof message);
  check(lastMessage(handle, message, sizeof message) == 0 && strcmp(message, "Operation succeeded") == 0,
        "a new handle's last message");
  check(lastMessage(handle, message, 0) == -1, "a buffer of size 0 is refused");
  check(resultCount(handle) == 0, "the result queue starts empty");

  /* An event must be an eventfd: other descriptors and -1 are refused
   * before anything is sent. */
  check(startEvent(handle, ADDP_NO_EVENT) == -1, "no event is refused");
  if (pipe(pipeFds) == 0) {
    check(startEvent(handle, pipeFds[1]) == -1, "a pipe is not an event");
    close(pipeFds[0]);
    close(pipeFds[1]);
  }

  /* A password longer than 255 bytes is refused before anything is sent,
   * and the last error says so. */
  memset(longPassword, 'p', sizeof longPassword - 1);
  longPassword[sizeof longPassword - 1] = '\0';
  check(rebootDevice(handle, &device, longPassword) == -1, "a 299-byte password is refused");
  check(lastError(handle) == -1, "a password over 255 bytes is a local failure with a last error of its own");
  check(rebootDevice(handle, NULL, "pw") == -1, "a null device is refused");

  addpClose(handle);
  check(lastError(handle) == -1, "a closed handle is invalid");
  check(addpClose(handle) == 0, "closing twice returns 0");

done:
  /* The library stays loaded until the process ends, as in a program that
   * uses it: it keeps its registry of handles for the life of the process. */
  printf("%d passed, %d failed\n", check_passed, check_failed);
  return check_failed == 0 ? 0 : 1;
}
