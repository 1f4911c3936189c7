/*
 * addp.h - the ADDP client library: find OKU serial-device servers on the
 * local IPv4 networks and send them their few commands.
 *
 * OVERVIEW
 *
 *   The library is sixteen plain C functions around an opaque handle,
 *   ADDPHandle. A program opens a handle, searches with it (the devices
 *   answer a multicast request with a description of themselves, which the
 *   library queues as ADDPDeviceInfo records), sends commands to single
 *   devices named by their MAC address, and closes the handle. It is
 *   shipped as libaddp.so and addp.dll and also linked into Scoutra and
 *   Setupra, which export the same sixteen names.
 *
 *   Every function returns -1 for an invalid handle, a bad argument or a
 *   failure on this side, -2 when a device gave no answer in time, and 0,
 *   a count or the device's result byte otherwise (ADDPOpen: a handle or
 *   NULL; ADDPClose: 0; ADDPStopSearch: nothing). No function throws,
 *   aborts or ends the process for a failure of its own, running out of
 *   memory included. IPv4 addresses are 32-bit values in network byte
 *   order (first octet in the first byte in memory); texts are
 *   NUL-terminated. Pointer arguments are checked for NULL only (on
 *   Windows too: the system's pointer probes can leave a thread without
 *   its stack guard page); a bad pointer crashes the caller at once.
 *
 * HANDLES
 *
 *   ADDPOpen makes a handle, ADDPClose frees it and everything it holds:
 *   its queued records, its sockets, its search thread. A handle is valid
 *   from the ADDPOpen that returned it until ADDPClose; any other value,
 *   a closed handle's included, is invalid and every call with it fails as
 *   above without effect. A later ADDPOpen may hand out a closed handle's
 *   value again, so a caller must not use a value after closing it. Handles
 *   are independent of one another.
 *
 * SEARCHING AND NOTIFICATION
 *
 *   A search multicasts one discovery request on every searched interface
 *   and queues the answers as they come, on a search thread of the handle.
 *   The searched interfaces are the host's IPv4 interfaces that are up and
 *   can multicast, in the order the system lists them, loopback only when
 *   no other one is up; the host's name is never looked up. A search uses
 *   at most 1024 interface addresses; one that leaves some out says so
 *   in its last error when it ends (see ERRORS). A search sends its request
 *   once: one whose request went out on no interface has failed (on the
 *   interfaces where it went out, the search goes on when others fail).
 *
 *   A synchronous search (ADDPStartSyncSearchEx) is one blocking call that
 *   queues each device once and returns the number of records queued. An
 *   asynchronous search (ADDPStartAsyncSearchCallback, ...Message,
 *   ...Event) returns at once and runs until ADDPStopSearch or ADDPClose,
 *   queueing every answer (a device that answers on two interfaces is
 *   queued twice). After each receive cycle (at most 200 ms) in which
 *   datagrams arrived while records wait, it notifies in the way it was
 *   started: it calls the callback on the search thread, posts the message
 *   to the window, or sets the event. One handle runs one search at a time:
 *   a start while one runs fails with -1. A search that cannot go on (its
 *   interfaces, sockets or memory fail) ends its thread early: no more
 *   notifications come, and the stop says why.
 *
 *   Every search and command socket binds the first free local UDP port of
 *   one range (23620-23651 unless the program sets another; Scoutra,
 *   Setupra and addp take it from receive-ports in addp.conf), so that a
 *   firewall can let the devices' answers, UDP from their port 2362, in to
 *   these ports alone. When every port of the range is taken, the socket
 *   binds a port the system picks, which such a firewall does not let in.
 *
 * RESULTS AND THEIR MEMORY
 *
 *   ADDPGetSearchResults moves records from the head of the queue into the
 *   caller's array; a record taken is the caller's copy and the library
 *   keeps nothing of it. Records stay queued until they are taken, until
 *   the next search starts (which discards them) or until ADDPClose. The
 *   queue holds at most ADDP_RESULT_QUEUE_CAP records and a bounded number
 *   of bytes of them (docs/architecture.md gives the bound), so a flood of
 *   answers cannot grow memory without limit; answers accepted while it is
 *   full are dropped. A caller learns of it while the search runs from the
 *   last error (see ERRORS), whichever bound was reached, and from the
 *   count of dropped answers after the search. A synchronous search counts
 *   each lost device once, however often it answered.
 *
 * COMMANDS
 *
 *   ADDPGetDeviceInfo reads one device's description; ADDPRebootDevice,
 *   ADDPSetNetwork and ADDPSetDHCP send it a command with its root
 *   password and wait for its reply. Each runs on the caller's thread,
 *   uses sockets of its own and waits for its reply for one receive cycle
 *   of 200 ms, never longer: a device that answers later is reported as
 *   not answering (-2). The all-devices address FF:FF:FF:FF:FF:FF is
 *   refused (-1). A command to a host with one searched interface goes out
 *   on it at once; with several, a locate step first sends a discovery
 *   request for the device on all of them, waits one cycle, and sends the
 *   command on the interface that got the answer, so a command blocks for
 *   at most two cycles. A locate step that finds nothing makes the command
 *   return -1 with the last error -2 "Operation timed out".
 *
 *   -2 from a set command (ADDPSetNetwork, ADDPSetDHCP) or from
 *   ADDPRebootDevice means only that no reply was accepted in the cycle:
 *   the device may not have received the request, or may have applied it
 *   and answered late, or its reply may have been lost. It is not proof
 *   that nothing changed: read the device again with ADDPGetDeviceInfo
 *   (after a reboot, once it is back) to know.
 *
 *   The password travels unencrypted in the request, as the protocol
 *   defines, and is readable by any host on the link. The library keeps no
 *   copy of it after the call. On Linux a request that carries a password
 *   is not looped back to this host's own sockets that joined the group,
 *   except on the loopback interface, where the only devices are ones
 *   simulated on this host; on Windows the system leaves that to each
 *   receiving socket. A password longer than ADDP_MAX_PASSWORD bytes is
 *   refused and nothing is sent.
 *
 * ERRORS
 *
 *   Each handle keeps a last error: a code and a message of at most 255
 *   characters, read with ADDPGetLastError and ADDPGetLastErrorMessage.
 *   The last error belongs to the handle, not to a thread.
 *   - Kept (left as it was): by every call that fails its argument checks
 *     (invalid handle, NULL pointer, size or capacity 0, a start while a
 *     search runs, bad search times), by ADDPGetSearchResultCount,
 *     ADDPGetSearchResults and the two last-error calls, and by
 *     ADDPStopSearch when the search lost nothing and did not fail.
 *   - Cleared to 0 "Operation succeeded": by ADDPOpen, and by every search
 *     start and every command once its arguments passed, before any
 *     network work.
 *   - Set by a command: the device's error code and result message when
 *     its reply came (the code 0 to 255, the text empty when the reply
 *     carried none); -2 "Operation timed out" when no reply came; 0
 *     "Operation succeeded" for ADDPGetDeviceInfo that got its record.
 *   - Set to -1 with a message that names the cause, by any call that
 *     fails on this side: no interface up, the interface list, a socket, a
 *     send, a wait or the search thread that failed, the all-devices
 *     address as a target, a password too long, "Out of memory".
 *   - Set by a search: a synchronous one that could not run returns -1
 *     with the cause; one that ran leaves "Operation succeeded" unless it
 *     lost something. While a search runs, its first dropped answer makes
 *     the last error -1 "The result queue is full: answers are being
 *     dropped" (or "Out of memory: answers are being dropped"). When it
 *     ends (the return of ADDPStartSyncSearchEx, or ADDPStopSearch of an
 *     asynchronous one), a search that could not run, lost
 *     answers (to the queue's bounds, to full receive buffers of the
 *     system, to a lack of memory) or left interface addresses out records
 *     -1 with a message that names and counts each, for example "N answers
 *     were dropped: the result queue was full (...)".
 *
 * THREADS
 *
 *   Every function may be called from any thread, and calls on one handle
 *   may overlap in any combination: the library is free of data races for
 *   all of them. What overlapping calls do:
 *   - Commands may run beside each other and beside a search of the same
 *     handle; each uses sockets of its own.
 *   - The last error is written and read whole: a reader gets the code and
 *     message of one call, never a mix. But it is the handle's: a thread
 *     that reads it after its own call reads that call's result only if no
 *     other call that sets it (see ERRORS) ran on the handle meanwhile.
 *   - Of two search starts at once, at most one succeeds.
 *   - ADDPStopSearch and ADDPClose may come from any thread at any time,
 *     several at once; each returns only once the search thread has ended.
 *     ADDPClose from another thread ends a synchronous search at once (it
 *     returns what it found); ADDPStopSearch does not.
 *   - Calls in progress when ADDPClose starts finish safely or fail as for
 *     an invalid handle; a call that starts after ADDPClose has returned
 *     has an invalid handle (see HANDLES).
 *   The callback runs on the search thread, which reads no socket while it
 *   runs. Inside the callback a caller may take records, read the count
 *   and the last error, and run commands (the search waits meanwhile);
 *   ADDPStopSearch does nothing there (the thread would wait for itself),
 *   and a start fails (a search runs). ADDPClose inside the callback ends
 *   the search and makes the handle invalid for every call but
 *   ADDPStopSearch and ADDPClose: the caller's own ADDPStopSearch and
 *   ADDPClose, before or after, on any thread, wait for the search thread,
 *   and the value is not given out again before the caller's ADDPClose.
 *   So a caller that always ends with ADDPClose needs no synchronisation of
 *   its own. A call is inside the callback when it is made on the search
 *   thread while the callback runs; a thread that the system later gives
 *   the same identity is not.
 *
 * FORK
 *
 *   A child made by fork() must use no handle it inherited: the child has
 *   no search thread, and a lock held by another thread of the parent at
 *   the fork stays held. A child that uses the library opens handles of
 *   its own, and only when no other thread of the parent was inside a
 *   library call at the fork (best: only after exec).
 *
 * LIFETIMES
 *
 *   The event given to ADDPStartAsyncSearchEvent and the window given to
 *   ADDPStartAsyncSearchMessage must stay valid until ADDPStopSearch or
 *   ADDPClose of that search has returned; after that the library does not
 *   touch them. The callback and its user value likewise. The library
 *   posts only to a window that still exists, but a window value that the
 *   system hands out again would receive the message.
 *
 * NOTIFICATION BY EVENT (ADDPStartAsyncSearchEvent)
 *
 *   On Linux an ADDPEvent is an eventfd(2) descriptor, which any C program
 *   can make with eventfd(0, EFD_CLOEXEC) and wait on with poll(2) or
 *   read(2). The search thread "sets" it by writing the 64-bit value 1 to
 *   it, so a read returns how many notifications came since the last read.
 *   On Windows it is the HANDLE of an auto-reset event, set with SetEvent.
 *
 * NOTIFICATION BY WINDOW MESSAGE (ADDPStartAsyncSearchMessage)
 *
 *   On Windows the window is an HWND; the message is posted with wParam 0
 *   and lParam the user value. Elsewhere an ADDPWindow is an opaque value
 *   that a windowing layer registers with the process's window registry
 *   (an internal interface of the project's own programs); with
 *   libaddp.so alone no window exists, the call fails with -1, and the
 *   callback and event kinds serve instead.
 */
#ifndef ADDP_H
#define ADDP_H

/* The version of this header and of the library it comes with. A program
 * built against 1.y.z runs with any later 1.y'.z' (y' >= y): the major
 * number is the shared library's (libaddp.so.1). */
#define ADDP_VERSION_MAJOR 1
#define ADDP_VERSION_MINOR 1
#define ADDP_VERSION_PATCH 0

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calling convention and export decoration. On 32-bit Windows the functions
 * use the standard calling convention (_ADDPOpen@4 and so on); on Linux there
 * is no such decoration and the plain names are exported. */
#if defined(_WIN32)
/* On Windows the export table comes from a .def file (addp-i686.def,
 * addp-x86_64.def), which gives the decorated names; marking the functions
 * dllexport as well would export the undecorated form beside them. */
#  define ADDP_CALL __stdcall
#  define ADDP_API
#else
#  define ADDP_CALL
#  if defined(ADDP_BUILDING_LIBRARY)
#    define ADDP_API __attribute__((visibility("default")))
#  else
#    define ADDP_API
#  endif
#endif

/* The magic every caller in this system passes to ADDPOpen: "DAZO" read as a
 * big-endian number. */
#define ADDP_MAGIC_DAZO 0x44415A4Fu

/* The longest a synchronous search with an infinite total time lasts, in
 * ms: such a search in which no device answers still returns. */
#define ADDP_SYNC_SEARCH_MAX_MS 600000u

/* Idle and total time meaning "no limit" for ADDPStartSyncSearchEx. */
#define ADDP_INFINITE 0xFFFFFFFFu

/* The most records a handle's result queue holds (it also bounds their
 * bytes); answers accepted while it is full are dropped (see RESULTS AND
 * THEIR MEMORY for how a caller learns of it). */
#define ADDP_RESULT_QUEUE_CAP 131072u

/* The longest password a command takes, in bytes. */
#define ADDP_MAX_PASSWORD 255

/* Opaque handle of an ADDP client context; NULL means none. */
typedef struct ADDPContext *ADDPHandle;

#if defined(_WIN32)
typedef void *ADDPWindow; /* HWND */
typedef void *ADDPEvent;  /* HANDLE of an auto-reset event */
#  define ADDP_NO_EVENT ((ADDPEvent)0)
#else
typedef void *ADDPWindow; /* a window registered by the windowing layer */
typedef int ADDPEvent;    /* an eventfd(2) descriptor */
#  define ADDP_NO_EVENT (-1)
#endif

/* Called on the search thread whenever answers are waiting. */
typedef void(ADDP_CALL *ADDPSearchCallback)(ADDPHandle handle, uint32_t userValue);

/* A device's MAC address, 6 bytes in the order in which they travel.
 * FF:FF:FF:FF:FF:FF stands for every device. */
typedef struct MacAddress {
  uint8_t bytes[6];
} MacAddress;

/* Bits of ADDPDeviceInfo.presentFields: which device fields the answer
 * carried. */
enum {
  ADDP_FIELD_MAC = 0x0001,
  ADDP_FIELD_IP = 0x0002,
  ADDP_FIELD_MASK = 0x0004,
  ADDP_FIELD_GATEWAY = 0x0008,
  ADDP_FIELD_DNS = 0x0010,
  ADDP_FIELD_DHCP = 0x0020,
  ADDP_FIELD_RADAZADU_PORT = 0x0040,
  ADDP_FIELD_HOST_NAME = 0x0080,
  ADDP_FIELD_DOMAIN = 0x0100,
  ADDP_FIELD_HW_TYPE = 0x0200,
  ADDP_FIELD_HW_REVISION = 0x0400,
  ADDP_FIELD_FW_REVISION = 0x0800,
  ADDP_FIELD_PRODUCT_NAME = 0x1000,
  ADDP_FIELD_PORT_COUNT = 0x2000,
  ADDP_FIELD_ADVISORY = 0x4000,
  ADDP_FIELD_EXTENSION = 0x8000
};

/* Bits of ADDPDeviceInfo.extensionFields. */
enum {
  ADDP_EXT_224 = 0x01,
  ADDP_EXT_225 = 0x02,
  ADDP_EXT_227 = 0x04,
  ADDP_EXT_228 = 0x08,
  ADDP_EXT_229 = 0x10,
  ADDP_EXT_230 = 0x20
};

/* The device record: 1144 bytes, fixed layout. Numbers are in host order,
 * the five IPv4 fields in network byte order, texts NUL-terminated. A field
 * whose bit is clear holds zero (texts are empty), except productName and
 * portCount, which the product table may supply. */
typedef struct ADDPDeviceInfo {
  uint32_t size;              /*    0: always 1144 */
  uint32_t version;           /*    4: always 256 */
  uint32_t interfaceAddress;  /*    8: local interface that received the answer */
  uint32_t vendorId;          /*   12: the context's magic */
  uint32_t presentFields;     /*   16: ADDP_FIELD_* bits */
  uint8_t macAddress[6];      /*   20 */
  uint8_t padding0[2];        /*   26 */
  uint32_t ipAddress;         /*   28 */
  uint32_t subnetMask;        /*   32 */
  uint32_t gatewayAddress;    /*   36 */
  uint32_t dnsAddress;        /*   40 */
  uint8_t dhcpEnabled;        /*   44: 1 means DHCP is on */
  uint8_t padding1;           /*   45 */
  uint16_t radaZaduPort;      /*   46: TCP port of the RadaZadu service */
  char hostName[256];         /*   48 */
  char domain[256];           /*  304 */
  uint8_t hardwareType;       /*  560 */
  uint8_t hardwareRevision;   /*  561 */
  char firmwareRevision[256]; /*  562 */
  char productName[256];      /*  818 */
  uint8_t portCount;          /* 1074: number of serial ports */
  uint8_t padding2;           /* 1075 */
  uint16_t advisory;          /* 1076 */
  uint8_t padding3[2];        /* 1078 */
  uint32_t extensionSize;     /* 1080: always 64 */
  uint32_t extensionFields;   /* 1084: ADDP_EXT_* bits */
  uint8_t ext224Length;       /* 1088 */
  uint8_t ext224Data[32];     /* 1089 */
  uint8_t padding4;           /* 1121 */
  uint16_t ext225;            /* 1122 */
  uint16_t ext227;            /* 1124 */
  uint16_t ext228;            /* 1126 */
  uint8_t ext229Length;       /* 1128 */
  uint8_t ext229Data[13];     /* 1129 */
  uint16_t ext230;            /* 1142 */
} ADDPDeviceInfo;

#define ADDP_DEVICE_INFO_SIZE 1144u
#define ADDP_DEVICE_INFO_VERSION 256u
#define ADDP_EXTENSION_SIZE 64u

#ifdef __cplusplus
#  define ADDP_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#  define ADDP_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

ADDP_STATIC_ASSERT(sizeof(MacAddress) == 6, "MacAddress is 6 bytes");
ADDP_STATIC_ASSERT(sizeof(ADDPDeviceInfo) == 1144, "ADDPDeviceInfo is 1144 bytes");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, size) == 0, "size");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, version) == 4, "version");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, interfaceAddress) == 8, "interfaceAddress");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, vendorId) == 12, "vendorId");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, presentFields) == 16, "presentFields");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, macAddress) == 20, "macAddress");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, padding0) == 26, "padding0");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, ipAddress) == 28, "ipAddress");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, subnetMask) == 32, "subnetMask");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, gatewayAddress) == 36, "gatewayAddress");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, dnsAddress) == 40, "dnsAddress");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, dhcpEnabled) == 44, "dhcpEnabled");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, padding1) == 45, "padding1");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, radaZaduPort) == 46, "radaZaduPort");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, hostName) == 48, "hostName");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, domain) == 304, "domain");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, hardwareType) == 560, "hardwareType");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, hardwareRevision) == 561, "hardwareRevision");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, firmwareRevision) == 562, "firmwareRevision");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, productName) == 818, "productName");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, portCount) == 1074, "portCount");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, padding2) == 1075, "padding2");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, advisory) == 1076, "advisory");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, padding3) == 1078, "padding3");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, extensionSize) == 1080, "extensionSize");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, extensionFields) == 1084, "extensionFields");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, ext224Length) == 1088, "ext224Length");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, ext224Data) == 1089, "ext224Data");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, padding4) == 1121, "padding4");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, ext225) == 1122, "ext225");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, ext227) == 1124, "ext227");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, ext228) == 1126, "ext228");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, ext229Length) == 1128, "ext229Length");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, ext229Data) == 1129, "ext229Data");
ADDP_STATIC_ASSERT(offsetof(ADDPDeviceInfo, ext230) == 1142, "ext230");

/* ---- handles and last errors ------------------------------------------ */

/* Opens a client context. magic: callers pass ADDP_MAGIC_DAZO.
 *   Returns:    the new handle; NULL for a magic of 0 or a failure on this
 *               side (nothing is left allocated).
 *   Blocks:     no.
 *   Last error: the new handle's is 0 "Operation succeeded". */
ADDP_API ADDPHandle ADDP_CALL ADDPOpen(uint32_t magic);

/* Ends a running search (asynchronous, or synchronous on another thread),
 * frees the queued records and the context. Inside the search callback: see
 * THREADS.
 *   Returns:    0 (for an invalid handle too).
 *   Blocks:     until the search thread has ended: at most one receive
 *               cycle plus the callback's run.
 *   Last error: gone with the handle. */
ADDP_API int32_t ADDP_CALL ADDPClose(ADDPHandle handle);

/* The last error code of the handle.
 *   Returns:    the code; -1 for an invalid handle.
 *   Blocks:     no.
 *   Last error: kept. */
ADDP_API int32_t ADDP_CALL ADDPGetLastError(ADDPHandle handle);

/* Copies the last error message into buffer: at most size-1 characters, the
 * rest of the buffer NUL-filled.
 *   Returns:    0; -1 for an invalid handle, a NULL buffer or a size of 0
 *               (nothing written).
 *   Blocks:     no.
 *   Last error: kept. */
ADDP_API int32_t ADDP_CALL ADDPGetLastErrorMessage(ADDPHandle handle, char *buffer, uint32_t size);

/* ---- searching ---------------------------------------------------------- */

/* ADDPStartSyncSearchEx(handle, 5000, 60000). */
ADDP_API int32_t ADDP_CALL ADDPStartSyncSearch(ADDPHandle handle);

/* Runs a whole search, each device queued once: it ends idleMs after the
 * last receive cycle that brought answers while records waited, or after
 * totalMs, whichever comes first (ADDP_INFINITE for no limit; not both, and
 * neither may be 0).
 *   Returns:    the number of records queued; -1 for bad arguments, a
 *               search already running, or a search that could not run.
 *   Blocks:     until the search ends: at most totalMs (ADDP_INFINITE: at
 *               most ADDP_SYNC_SEARCH_MAX_MS), ADDPClose on another thread
 *               ends it at once.
 *   Last error: cleared at the start; -1 with the cause when it could not
 *               run or lost answers (see ERRORS). */
ADDP_API int32_t ADDP_CALL ADDPStartSyncSearchEx(ADDPHandle handle, uint32_t idleMs, uint32_t totalMs);

/* Starts an asynchronous search that calls callback (not NULL) with the
 * handle and userValue on the search thread.
 *   Returns:    0; -1 for bad arguments, a search already running, or a
 *               thread that could not be started.
 *   Blocks:     no.
 *   Last error: cleared at the start; -1 with the cause on a failure on
 *               this side. */
ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchCallback(ADDPHandle handle, ADDPSearchCallback callback,
                                                        uint32_t userValue);

/* Starts an asynchronous search that posts message (not 0) to window (which
 * must exist), with wParam 0 and lParam userValue.
 *   Returns, Blocks, Last error: as ADDPStartAsyncSearchCallback. */
ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchMessage(ADDPHandle handle, ADDPWindow window, uint32_t message,
                                                       uint32_t userValue);

/* Starts an asynchronous search that sets event (see NOTIFICATION BY
 * EVENT).
 *   Returns, Blocks, Last error: as ADDPStartAsyncSearchCallback. */
ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchEvent(ADDPHandle handle, ADDPEvent event);

/* The number of records waiting in the result queue.
 *   Returns:    the count; -1 for an invalid handle.
 *   Blocks:     no.
 *   Last error: kept. */
ADDP_API int32_t ADDP_CALL ADDPGetSearchResultCount(ADDPHandle handle);

/* Moves up to capacity (not 0) records from the head of the queue into
 * results, oldest first.
 *   Returns:    the number moved (0 for an empty queue); -1 for an invalid
 *               handle or bad arguments.
 *   Blocks:     no.
 *   Last error: kept. */
ADDP_API int32_t ADDP_CALL ADDPGetSearchResults(ADDPHandle handle, ADDPDeviceInfo *results, uint32_t capacity);

/* Ends an asynchronous search; the queued records stay. Does nothing when
 * no asynchronous search runs, and from inside the search callback. After
 * a close from the callback, waits for the search thread to end.
 *   Returns:    nothing.
 *   Blocks:     until the search thread has ended: at most one receive
 *               cycle plus the callback's run.
 *   Last error: -1 with the cause when the search could not run, lost
 *               answers or left interfaces out (see ERRORS); else kept. */
ADDP_API void ADDP_CALL ADDPStopSearch(ADDPHandle handle);

/* ---- device commands ---------------------------------------------------- */

/* Reads one device's description into info; on any result but 0 info is
 * left untouched.
 *   Returns:    0; -2 when the device did not answer in one receive cycle;
 *               -1 for bad arguments, the all-devices address or a failure
 *               on this side.
 *   Blocks:     at most one receive cycle (200 ms).
 *   Last error: as a command (see ERRORS). */
ADDP_API int32_t ADDP_CALL ADDPGetDeviceInfo(ADDPHandle handle, const MacAddress *device, ADDPDeviceInfo *info);

/* Asks a device to reboot.
 *   Returns:    the device's result byte (0 is success, 0 to 255); -2 when
 *               no reply came in one receive cycle (see COMMANDS for what
 *               that may mean); -1 for bad arguments, the all-devices
 *               address, a failure on this side, or a locate step that
 *               found no answer.
 *   Blocks:     at most one receive cycle (200 ms), two with several
 *               interfaces.
 *   Last error: the device's error code and text; else see ERRORS. */
ADDP_API int32_t ADDP_CALL ADDPRebootDevice(ADDPHandle handle, const MacAddress *device, const char *password);

/* Gives a device a fixed IP address, subnet mask and gateway (network byte
 * order).
 *   Returns, Blocks, Last error: as ADDPRebootDevice. */
ADDP_API int32_t ADDP_CALL ADDPSetNetwork(ADDPHandle handle, const MacAddress *device, uint32_t ipAddress,
                                          uint32_t subnetMask, uint32_t gateway, const char *password);

/* Switches a device's DHCP client on (enable 1) or off; only the low byte
 * of enable is sent.
 *   Returns, Blocks, Last error: as ADDPRebootDevice. */
ADDP_API int32_t ADDP_CALL ADDPSetDHCP(ADDPHandle handle, const MacAddress *device, uint32_t enable,
                                       const char *password);

#ifdef __cplusplus
}
#endif

#endif /* ADDP_H */
