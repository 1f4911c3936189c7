/* stack_check.c - the 32-bit calling convention of addp.dll, proved at run
 * time (i686 only). A C program linked through the import library
 * libaddp.dll.a, as a 32-bit tool of another maker links it, that calls each
 * of the sixteen functions through a small assembly thunk: the thunk keeps
 * the stack pointer in a callee-saved register, pushes exactly the bytes the
 * function's decorated name says (_ADDPSetNetwork@24: six 32-bit words),
 * calls, and reports how far the stack pointer is from where it was. Under
 * the standard calling convention the function removes its own arguments,
 * so anything but zero, even four bytes, is a fault; so is a callee-saved
 * register (EBX, ESI, EDI, EBP) that comes back changed.
 *
 * The search callback is an assembly thunk as well: on every call it checks
 * that its two arguments sit where the standard calling convention puts
 * them (the handle and the user value), records the stack pointer it was
 * entered with, and returns removing its 8 bytes. A library that took the
 * callback for a caller-cleans function would leave its stack pointer 8
 * bytes off after every call, so the entry stack pointer would drift from
 * call to call; the test wants thousands of calls entered at a handful of
 * stack pointers at most.
 *
 * usage: stack_check [CALLS]   (the devices of devices.conf answer beside)
 * Prints "N passed, N failed" and exits non-zero on any failure. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "addp.h"
#include "c_check.h"

#if !defined(__i386__)
#error "stack_check is the 32-bit (i686) calling-convention test"
#endif

/* CallStdcall(fn, args, count, out): pushes args[count-1] ... args[0], calls
 * fn, and returns the stack pointer after the call minus the one before it
 * (0 when fn removed exactly its arguments). out[0] receives EAX, out[1] is
 * 1 when EBX, EDI and EBP came back as they were, 0 otherwise. The stack
 * pointer is restored from ESI whatever fn did, so one faulty call does not
 * end the program (a function that changed ESI itself ends it). */
int32_t CallStdcall(const void* fn, const uint32_t* args, int32_t count, uint32_t* out);
__asm__(
    ".text\n"
    ".globl _CallStdcall\n"
    "_CallStdcall:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 12(%ebp), %edx\n" /* args */
    "  movl 16(%ebp), %ecx\n" /* count */
    "  movl 8(%ebp), %eax\n"  /* fn */
    "  pushl %ebp\n"
    "  movl %esp, %esi\n" /* the stack pointer before the arguments */
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%edx,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl $0x5EB1A5ED, %ebx\n"
    "  movl $0xC0FFEE11, %edi\n"
    "  movl $0x0DDBA115, %ebp\n"
    "  call *%eax\n"
    "  xorl %ecx, %ecx\n"
    "  cmpl $0x5EB1A5ED, %ebx\n"
    "  jne 3f\n"
    "  cmpl $0xC0FFEE11, %edi\n"
    "  jne 3f\n"
    "  cmpl $0x0DDBA115, %ebp\n"
    "  jne 3f\n"
    "  incl %ecx\n"
    "3:\n"
    "  movl %esp, %edx\n"
    "  subl %esi, %edx\n" /* the imbalance */
    "  movl %esi, %esp\n"
    "  popl %ebp\n"
    "  movl 20(%ebp), %ebx\n" /* out */
    "  movl %eax, (%ebx)\n"
    "  movl %ecx, 4(%ebx)\n"
    "  movl %edx, %eax\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

/* The search callback (standard calling convention, 8 bytes of arguments):
 * CallbackThunk(handle, userValue) hands its entry stack pointer and both
 * arguments to CallbackSeen and returns with "ret $8". */
void __stdcall CallbackThunk(ADDPHandle handle, uint32_t userValue);
void __cdecl CallbackSeen(uint32_t entryEsp, ADDPHandle handle, uint32_t userValue);
__asm__(
    ".text\n"
    ".globl _CallbackThunk@8\n"
    "_CallbackThunk@8:\n"
    "  movl %esp, %eax\n"
    "  pushl 8(%eax)\n" /* userValue */
    "  pushl 4(%eax)\n" /* handle */
    "  pushl %eax\n"    /* the entry stack pointer */
    "  call _CallbackSeen\n"
    "  addl $12, %esp\n"
    "  ret $8\n");

enum { kUserValue = 0x51AC4C11, kMaxEntries = 8 };
static volatile LONG callbackCalls, callbackBadArguments;
static ADDPHandle callbackHandle;
static uint32_t entries[kMaxEntries];
static volatile LONG entryCount, entryOverflow;
static CRITICAL_SECTION entryLock;
static HANDLE callbackEvent;

void __cdecl CallbackSeen(uint32_t entryEsp, ADDPHandle handle, uint32_t userValue) {
  LONG i;
  int known = 0;
  InterlockedIncrement(&callbackCalls);
  if (handle != callbackHandle || userValue != kUserValue) InterlockedIncrement(&callbackBadArguments);
  EnterCriticalSection(&entryLock);
  for (i = 0; i < entryCount; ++i) {
    if (entries[i] == entryEsp) known = 1;
  }
  if (!known) {
    if (entryCount < kMaxEntries) {
      entries[entryCount++] = entryEsp;
    } else {
      ++entryOverflow;
    }
  }
  LeaveCriticalSection(&entryLock);
  SetEvent(callbackEvent);
}

struct Function {
  const char* name;
  const void* address; /* through the import library */
  int32_t argumentBytes;
  long calls, imbalanced, clobbered;
  int32_t worst; /* the largest imbalance seen, in bytes */
};

static struct Function functions[16] = {
    {"ADDPOpen", (const void*)&ADDPOpen, 4, 0, 0, 0, 0},
    {"ADDPClose", (const void*)&ADDPClose, 4, 0, 0, 0, 0},
    {"ADDPGetLastError", (const void*)&ADDPGetLastError, 4, 0, 0, 0, 0},
    {"ADDPGetLastErrorMessage", (const void*)&ADDPGetLastErrorMessage, 12, 0, 0, 0, 0},
    {"ADDPStartSyncSearch", (const void*)&ADDPStartSyncSearch, 4, 0, 0, 0, 0},
    {"ADDPStartSyncSearchEx", (const void*)&ADDPStartSyncSearchEx, 12, 0, 0, 0, 0},
    {"ADDPStartAsyncSearchCallback", (const void*)&ADDPStartAsyncSearchCallback, 12, 0, 0, 0, 0},
    {"ADDPStartAsyncSearchMessage", (const void*)&ADDPStartAsyncSearchMessage, 16, 0, 0, 0, 0},
    {"ADDPStartAsyncSearchEvent", (const void*)&ADDPStartAsyncSearchEvent, 8, 0, 0, 0, 0},
    {"ADDPGetSearchResultCount", (const void*)&ADDPGetSearchResultCount, 4, 0, 0, 0, 0},
    {"ADDPGetSearchResults", (const void*)&ADDPGetSearchResults, 12, 0, 0, 0, 0},
    {"ADDPStopSearch", (const void*)&ADDPStopSearch, 4, 0, 0, 0, 0},
    {"ADDPGetDeviceInfo", (const void*)&ADDPGetDeviceInfo, 12, 0, 0, 0, 0},
    {"ADDPRebootDevice", (const void*)&ADDPRebootDevice, 12, 0, 0, 0, 0},
    {"ADDPSetNetwork", (const void*)&ADDPSetNetwork, 24, 0, 0, 0, 0},
    {"ADDPSetDHCP", (const void*)&ADDPSetDHCP, 16, 0, 0, 0, 0},
};
enum {
  fOpen,
  fClose,
  fLastError,
  fLastMessage,
  fSyncSearch,
  fSyncSearchEx,
  fCallback,
  fMessage,
  fEvent,
  fCount,
  fResults,
  fStop,
  fInfo,
  fReboot,
  fSetNetwork,
  fSetDhcp
};

/* Calls function f with its arguments (as many words as its name says) and
 * returns what it returned. */
static uint32_t Call(int f, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5) {
  struct Function* fn = &functions[f];
  const uint32_t args[6] = {a0, a1, a2, a3, a4, a5};
  uint32_t out[2] = {0, 0};
  const int32_t imbalance = CallStdcall(fn->address, args, fn->argumentBytes / 4, out);
  ++fn->calls;
  if (imbalance != 0) {
    ++fn->imbalanced;
    if (abs(imbalance) > abs(fn->worst)) fn->worst = imbalance;
  }
  if (out[1] != 1) ++fn->clobbered;
  return out[0];
}
#define P(x) ((uint32_t)(uintptr_t)(x))

/* Two functions of this program that the check itself is tried on: one
 * that leaves its argument to the caller, and one that removes two. */
static uint32_t __cdecl LeavesItsArgument(uint32_t a) { return a + 1; }
static uint32_t __stdcall RemovesTwo(uint32_t a, uint32_t b) { return a + b; }

/* The check sees an imbalance of four bytes either way. */
static void CheckTheCheck(void) {
  const uint32_t args[3] = {1, 2, 3};
  uint32_t out[2];
  check(CallStdcall((const void*)&RemovesTwo, args, 2, out) == 0 && out[0] == 3 && out[1] == 1,
        "the check passes a function that removes exactly its arguments");
  check(CallStdcall((const void*)&LeavesItsArgument, args, 1, out) == -4 && out[0] == 2,
        "the check sees a function that leaves its 4 bytes");
  check(CallStdcall((const void*)&RemovesTwo, args, 1, out) == 4,
        "the check sees a function that removes 4 bytes too many");
  check(CallStdcall((const void*)&RemovesTwo, args, 3, out) == -4,
        "the check sees a function that removes 4 bytes too few");
}

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? atol(argv[1]) : 1000;
  const MacAddress strict = {{0x02, 0x4F, 0x4B, 0x57, 0x00, 0x03}};
  const MacAddress absent = {{0x02, 0x4F, 0x4B, 0x57, 0x00, 0x99}};
  ADDPDeviceInfo records[8];
  ADDPDeviceInfo info;
  char message[256];
  uint32_t h;
  long r;
  int f;
  DWORD start, phase;
  long searches = 0;
  HANDLE event;
  char what[160];

  InitializeCriticalSection(&entryLock);
  CheckTheCheck();
  callbackEvent = CreateEventW(NULL, FALSE, FALSE, NULL);

  /* Each function many times on its argument checks: no handle, or a NULL
   * pointer, answered at once. */
  phase = GetTickCount();
  for (r = 0; r < rounds; ++r) {
    if (Call(fOpen, 0, 0, 0, 0, 0, 0) != 0) { /* magic 0 gives no handle */
      check(0, "ADDPOpen(0) gives no handle");
      break;
    }
    Call(fClose, 0, 0, 0, 0, 0, 0);
    Call(fLastError, 0, 0, 0, 0, 0, 0);
    Call(fLastMessage, 0, P(message), sizeof message, 0, 0, 0);
    Call(fSyncSearch, 0, 0, 0, 0, 0, 0);
    Call(fSyncSearchEx, 0, 10, 10, 0, 0, 0);
    Call(fCallback, 0, P(&CallbackThunk), kUserValue, 0, 0, 0);
    Call(fMessage, 0, 0, 0x8001, 1, 0, 0);
    Call(fEvent, 0, 0, 0, 0, 0, 0);
    Call(fCount, 0, 0, 0, 0, 0, 0);
    Call(fResults, 0, P(records), 8, 0, 0, 0);
    Call(fStop, 0, 0, 0, 0, 0, 0);
    Call(fInfo, 0, P(&strict), P(&info), 0, 0, 0);
    Call(fReboot, 0, P(&strict), P("pw"), 0, 0, 0);
    Call(fSetNetwork, 0, P(&strict), 0x0100007Fu, 0x00FFFFFFu, 0, P("pw"));
    Call(fSetDhcp, 0, P(&strict), 1, P("pw"), 0, 0);
  }

  printf("argument checks: %ld rounds in %lu ms\n", rounds, (unsigned long)(GetTickCount() - phase));

  /* With a live handle, against the simulated devices. */
  phase = GetTickCount();
  for (r = 0; r < rounds / 10 + 1; ++r) {
    h = Call(fOpen, ADDP_MAGIC_DAZO, 0, 0, 0, 0, 0);
    if (h == 0) break;
    Call(fLastError, h, 0, 0, 0, 0, 0);
    Call(fLastMessage, h, P(message), sizeof message, 0, 0, 0);
    Call(fCount, h, 0, 0, 0, 0, 0);
    Call(fResults, h, P(records), 8, 0, 0, 0);
    Call(fStop, h, 0, 0, 0, 0, 0);
    Call(fInfo, h, 0, P(&info), 0, 0, 0); /* NULL device: refused at once */
    Call(fClose, h, 0, 0, 0, 0, 0);
  }
  printf("live handles: %ld opened and closed in %lu ms\n", r, (unsigned long)(GetTickCount() - phase));
  phase = GetTickCount();
  h = Call(fOpen, ADDP_MAGIC_DAZO, 0, 0, 0, 0, 0);
  check(h != 0, "ADDPOpen gives a handle");
  if (h == 0) goto done;
  check((int32_t)Call(fSyncSearchEx, h, 500, 5000, 0, 0, 0) == 4, "a synchronous search finds the four devices");
  check((int32_t)Call(fResults, h, P(records), 8, 0, 0, 0) == 4, "the four records are taken");
  check((int32_t)Call(fSyncSearch, h, 0, 0, 0, 0, 0) == 4, "ADDPStartSyncSearch finds them too");
  Call(fResults, h, P(records), 8, 0, 0, 0);
  check((int32_t)Call(fInfo, h, P(&strict), P(&info), 0, 0, 0) == 0 && strcmp(info.hostName, "wine-strict") == 0,
        "ADDPGetDeviceInfo reads a device");
  check((int32_t)Call(fReboot, h, P(&strict), P("wrong-pw"), 0, 0, 0) == 3,
        "a refused reboot gives the device's result");
  check((int32_t)Call(fSetNetwork, h, P(&strict), 0x0100007Fu, 0x000000FFu, 0, P("wrong-pw")) == 3,
        "a refused ADDPSetNetwork gives the device's result");
  check((int32_t)Call(fSetDhcp, h, P(&strict), 1, P("wrong-pw"), 0, 0) == 3,
        "a refused ADDPSetDHCP gives the device's result");
  check((int32_t)Call(fLastError, h, 0, 0, 0, 0, 0) == 7, "the device's error code");
  check((int32_t)Call(fInfo, h, P(&absent), P(&info), 0, 0, 0) < 0, "a device that is not there");

  event = CreateEventW(NULL, FALSE, FALSE, NULL);
  check(Call(fEvent, h, P(event), 0, 0, 0, 0) == 0, "a search by event starts");
  check(WaitForSingleObject(event, 5000) == WAIT_OBJECT_0, "the event is set");
  Call(fStop, h, 0, 0, 0, 0, 0);
  CloseHandle(event);
  /* A window message search needs a window; a message-only one will do. */
  {
    HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    check(Call(fMessage, h, P(window), 0x8001, 7, 0, 0) == 0, "a search by window message starts");
    Sleep(200);
    Call(fStop, h, 0, 0, 0, 0, 0);
    DestroyWindow(window);
  }

  printf("searches and commands: %lu ms\n", (unsigned long)(GetTickCount() - phase));
  /* Thousands of callbacks: searches one after another, each stopped once
   * the four devices' answers (15 ms apart: stack-check-devices.conf) have
   * called back, or after a second, until the callback has run that often.
   * The time limit only ends a run that hangs. */
  callbackHandle = (ADDPHandle)(uintptr_t)h;
  start = GetTickCount();
  while (callbackCalls < 2000 && GetTickCount() - start < 240000) {
    const LONG before = callbackCalls;
    DWORD searchStart;
    while ((int32_t)Call(fResults, h, P(records), 8, 0, 0, 0) > 0) {
    }
    if (Call(fCallback, h, P(&CallbackThunk), kUserValue, 0, 0, 0) != 0) {
      check(0, "a search by callback starts");
      break;
    }
    ++searches;
    searchStart = GetTickCount();
    while (callbackCalls - before < 4 && GetTickCount() - searchStart < 1000) WaitForSingleObject(callbackEvent, 50);
    Call(fCount, h, 0, 0, 0, 0, 0);
    Call(fStop, h, 0, 0, 0, 0, 0);
  }
  printf("callbacks: %ld in %ld searches, %lu ms\n", (long)callbackCalls, searches,
         (unsigned long)(GetTickCount() - start));
  Call(fClose, h, 0, 0, 0, 0, 0);
  snprintf(what, sizeof what, "the callback ran at least 2000 times (%ld)", (long)callbackCalls);
  check(callbackCalls >= 2000, what);
  snprintf(what, sizeof what, "the callback got the handle and user value where the convention puts them (%ld wrong)",
           (long)callbackBadArguments);
  check(callbackBadArguments == 0, what);
  snprintf(what, sizeof what, "the callback was entered at %ld stack pointer(s), never drifting (%ld more)",
           (long)entryCount, (long)entryOverflow);
  check(entryOverflow == 0, what);

done:
  for (f = 0; f < 16; ++f) {
    const struct Function* fn = &functions[f];
    printf("%-30s %6ld calls, %ld with the stack pointer moved (worst %+ld bytes), %ld with a register changed\n",
           fn->name, fn->calls, fn->imbalanced, (long)fn->worst, fn->clobbered);
    snprintf(what, sizeof what, "_%s@%ld leaves the stack pointer and callee-saved registers as they were", fn->name,
             (long)fn->argumentBytes);
    check(fn->calls > 0 && fn->imbalanced == 0 && fn->clobbered == 0, what);
  }
  printf("callback: %ld calls, entered at %ld stack pointer(s)\n", (long)callbackCalls, (long)entryCount);
  printf("%d passed, %d failed\n", check_passed, check_failed);
  return check_failed == 0 ? 0 : 1;
}
