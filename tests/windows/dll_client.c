/* dll_client.c - a plain C program that uses addp.dll the way another
 * maker's Windows tool would: it includes addp.h as C, loads the DLL at run
 * time, finds the sixteen functions with GetProcAddress under the names the
 * DLL exports (decorated on 32-bit Windows: _ADDPOpen@4), and finds the
 * simulated devices of devices.conf through them.
 *
 * usage: dll_client PATH-TO-addp.dll
 * Prints "N passed, N failed" and exits non-zero on any failure. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "addp.h"
#include "c_check.h"

/* Loads the DLL named on the command line, resolves its exports into a table of pointers and calls
   them through typed function pointers. The calls build on each other: open a handle, search
   synchronously and read the records, search again with an event, try a reboot with a wrong
   password, then close the handle and use it once more. Results are counted by check(), and the
   counts decide the exit status. If an export is missing or no handle is given, the remaining
   steps are skipped. */
struct Export {
  const char* name;
  int argumentBytes;
};

/* The bytes are those of the arguments on 32-bit Windows, four for each: ADDPGetLastErrorMessage
   takes a handle, a buffer and a size, so 12. A wrong count gives a name that GetProcAddress does
   not find there. */
static const struct Export exportsTable[16] = {{"ADDPOpen", 4},
                                               {"ADDPClose", 4},
                                               {"ADDPGetLastError", 4},
                                               {"ADDPGetLastErrorMessage", 12},
                                               {"ADDPStartSyncSearch", 4},
                                               {"ADDPStartSyncSearchEx", 12},
                                               {"ADDPStartAsyncSearchCallback", 12},
                                               {"ADDPStartAsyncSearchMessage", 16},
                                               {"ADDPStartAsyncSearchEvent", 8},
                                               {"ADDPGetSearchResultCount", 4},
                                               {"ADDPGetSearchResults", 12},
                                               {"ADDPStopSearch", 4},
                                               {"ADDPGetDeviceInfo", 12},
                                               {"ADDPRebootDevice", 12},
                                               {"ADDPSetNetwork", 24},
                                               {"ADDPSetDHCP", 16}};

/* The name under which the DLL exports a function. */
static void ExportName(const struct Export* e, char* out, size_t size) {
#if defined(_WIN64)
  /* 64-bit Windows does not decorate these names, so the byte count is not used. */
  snprintf(out, size, "%s", e->name);
#else
  /* The stdcall form: ADDPSetNetwork with 24 bytes becomes _ADDPSetNetwork@24. */
  snprintf(out, size, "_%s@%d", e->name, e->argumentBytes);
#endif
}

/* Runs parallel to exportsTable: procs[i] belongs to exportsTable[i]. main fills it before the
   first call of Find. */
static FARPROC procs[16];

/* The function pointer of an export, in the form C allows casting to any
 * other function pointer type. */
typedef void (*AnyFunction)(void);
/* Gives NULL for a name that is not in the table. The caller must cast the result back to the
   function's exact type, calling convention included, before calling it. */
static AnyFunction Find(const char* name) {
  size_t i;
  for (i = 0; i < 16; ++i) {
    if (strcmp(exportsTable[i].name, name) == 0) return (AnyFunction)(void*)procs[i];
  }
  return NULL;
}

int main(int argc, char** argv) {
  HMODULE dll;
  size_t i;
  char name[64];
  char message[256];
  ADDPHandle handle;
  int32_t found, taken;
  ADDPDeviceInfo records[8];
  int sawFull = 0;
  HANDLE event;
  /* The device asked to reboot with a wrong password. */
  const MacAddress strict = {{0x02, 0x4F, 0x4B, 0x57, 0x00, 0x03}};

  /* ADDP_CALL is part of each pointer's type. On 32-bit Windows a mismatch in the calling
     convention would upset the stack. */
  ADDPHandle(ADDP_CALL * addpOpen)(uint32_t);
  int32_t(ADDP_CALL * addpClose)(ADDPHandle);
  int32_t(ADDP_CALL * lastError)(ADDPHandle);
  int32_t(ADDP_CALL * lastMessage)(ADDPHandle, char*, uint32_t);
  int32_t(ADDP_CALL * syncSearchEx)(ADDPHandle, uint32_t, uint32_t);
  int32_t(ADDP_CALL * startEvent)(ADDPHandle, ADDPEvent);
  int32_t(ADDP_CALL * resultCount)(ADDPHandle);
  int32_t(ADDP_CALL * results)(ADDPHandle, ADDPDeviceInfo*, uint32_t);
  void(ADDP_CALL * stopSearch)(ADDPHandle);
  int32_t(ADDP_CALL * rebootDevice)(ADDPHandle, const MacAddress*, const char*);

  if (argc != 2) {
    fprintf(stderr, "usage: dll_client PATH-TO-addp.dll\n");
    return 2;
  }
  dll = LoadLibraryA(argv[1]);
  if (dll == NULL) {
    fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  for (i = 0; i < 16; ++i) {
    ExportName(&exportsTable[i], name, sizeof name);
    procs[i] = GetProcAddress(dll, name);
    /* The decorated name serves as the label, so a failure shows which export is missing. */
    check(procs[i] != NULL, name);
  }
  /* All sixteen names are tried first, so one run reports every missing export. Going on would
     call through a null pointer. */
  if (check_failed) goto done;

  addpOpen = (ADDPHandle(ADDP_CALL*)(uint32_t))Find("ADDPOpen");
  addpClose = (int32_t(ADDP_CALL*)(ADDPHandle))Find("ADDPClose");
  lastError = (int32_t(ADDP_CALL*)(ADDPHandle))Find("ADDPGetLastError");
  lastMessage = (int32_t(ADDP_CALL*)(ADDPHandle, char*, uint32_t))Find("ADDPGetLastErrorMessage");
  syncSearchEx = (int32_t(ADDP_CALL*)(ADDPHandle, uint32_t, uint32_t))Find("ADDPStartSyncSearchEx");
  startEvent = (int32_t(ADDP_CALL*)(ADDPHandle, ADDPEvent))Find("ADDPStartAsyncSearchEvent");
  resultCount = (int32_t(ADDP_CALL*)(ADDPHandle))Find("ADDPGetSearchResultCount");
  results = (int32_t(ADDP_CALL*)(ADDPHandle, ADDPDeviceInfo*, uint32_t))Find("ADDPGetSearchResults");
  stopSearch = (void(ADDP_CALL*)(ADDPHandle))Find("ADDPStopSearch");
  rebootDevice = (int32_t(ADDP_CALL*)(ADDPHandle, const MacAddress*, const char*))Find("ADDPRebootDevice");

  handle = addpOpen(ADDP_MAGIC_DAZO);
  check(handle != NULL, "ADDPOpen gives a handle");
  if (handle == NULL) goto done;

  /* A synchronous search finds the four devices, each once. */
  found = syncSearchEx(handle, 1000, 10000);
  check(found == 4, "a synchronous search finds the four simulated devices");
  /* The last argument is the number of records that fit into the array, so it must change together
     with the array's size. */
  taken = results(handle, records, 8);
  check(taken == found, "every queued record is taken");
  /* The test for taken > 0 comes before the cast, because a negative error result would turn into
     a huge size_t and run past the array. */
  for (i = 0; taken > 0 && i < (size_t)taken; ++i) {
    const ADDPDeviceInfo* d = &records[i];
    /* Only the device whose address ends in 0x01 has its fields compared. sawFull records that it
       was met; without it, the checks below would be skipped unnoticed if it were absent. */
    if (d->macAddress[5] != 0x01) continue;
    sawFull = 1;
    check(d->size == ADDP_DEVICE_INFO_SIZE && d->version == ADDP_DEVICE_INFO_VERSION, "record size and version");
    check(strcmp(d->hostName, "wine-full") == 0, "host name as sent");
    check(strcmp(d->productName, "ReriRerure TS 4") == 0, "product name as sent");
    check(strcmp(d->firmwareRevision, "OKU-FW 3.1.7") == 0, "firmware as sent");
    check(d->radaZaduPort == 771 && d->portCount == 4 && d->advisory == 2, "numbers as sent");
    /* Comparing bytes in memory keeps the check independent of the processor's byte order. */
    check(memcmp(&d->ipAddress, "\xC0\xA8\x28\x0B", 4) == 0, "IP address in network byte order");
  }
  check(sawFull, "the device with every field is among them");

  /* The event kind with a real event object. */
  event = CreateEventW(NULL, FALSE, FALSE, NULL);
  check(startEvent(handle, event) == 0, "an asynchronous search by event starts");
  check(WaitForSingleObject(event, 5000) == WAIT_OBJECT_0, "the event is set when answers wait");
  check(resultCount(handle) >= 1, "records wait after the event");
  /* Stopped before the event is closed, so the search is not left with a handle that is no longer
     valid. */
  stopSearch(handle);
  CloseHandle(event);

  /* A wrong password: the device's own result, code and text. */
  check(rebootDevice(handle, &strict, "wrong-pw") == 3, "a refused reboot returns the device's result");
  check(lastError(handle) == 7, "the last error code is the device's");
  /* The Polish text is spelled as UTF-8 bytes. The literal is split after \x82 because a hex
     escape takes in all hex digits that follow, and the next letter, e, is one. */
  check(lastMessage(handle, message, sizeof message) == 0 && strcmp(message,
                                                                    "Z\xC5\x82"
                                                                    "e has\xC5\x82o u\xC5\xBCytkownika root") == 0,
        "the last error text is the device's");

  addpClose(handle);
  check(lastError(handle) == -1, "a closed handle is invalid");

done:
  /* Comes after the last call through the pointers, since they lead into the DLL's code. */
  FreeLibrary(dll);
  printf("%d passed, %d failed\n", check_passed, check_failed);
  return check_failed == 0 ? 0 : 1;
}
