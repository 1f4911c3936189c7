/*
 * addp.h - the ADDP client library: find OKU serial-device servers on the
 * local IPv4 networks and send them their few commands.
 *
 * The library is sixteen plain C functions around an opaque handle. It is
 * shipped as the shared library libaddp.so and is also linked into Scoutra
 * and Setupra, which export the same sixteen names, so any program can load
 * the functions from either.
 *
 * Conventions
 *   - Every function returns -1 for an invalid handle, a bad argument or a
 *     local failure, -2 when a device gave no answer in time, and 0, a count
 *     or the device's result byte otherwise (ADDPOpen: a handle or NULL;
 *     ADDPClose: 0 for an invalid handle; ADDPStopSearch: nothing).
 *   - Each handle keeps a last error: a code and a message of at most 255
 *     characters ("Operation succeeded", "Operation timed out" or the
 *     device's own text), read with ADDPGetLastError and
 *     ADDPGetLastErrorMessage.
 *   - IPv4 addresses are 32-bit values in network byte order (first octet in
 *     the first byte in memory); texts are NUL-terminated.
 *
 * Choices this implementation makes
 *   - Pointer arguments are checked for NULL only, on Windows too: the
 *     operating system offers no pointer probes outside Windows, and the
 *     Windows ones (IsBadReadPtr and its kin) catch the access fault that
 *     grows a thread's stack, so a probe of a stack buffer can leave the
 *     thread without its guard page and crash the program later. A bad
 *     pointer crashes the caller at once instead, where it is found.
 *   - A bad argument (invalid handle, NULL pointer) returns -1 and leaves
 *     the last error as it was. A command or ADDPGetDeviceInfo that fails
 *     on this side after its arguments passed (no interface up, a socket,
 *     send or wait that failed, the all-devices address as target, a
 *     password longer than 255 bytes) returns -1 and records the last
 *     error code -1 with a short message naming the cause; one whose
 *     locate step found no answer returns -1 with "Operation timed out"
 *     (-2). Nothing is sent for a password longer than 255 bytes.
 *   - The interfaces searched are the host's IPv4 interfaces that are up,
 *     from the interface table, every one in the order the system lists
 *     them, loopback only when no other interface is up. The host's own
 *     name is never looked up. A command goes straight out on the one
 *     interface when there is one, and after a locate step when there are
 *     several.
 *   - The result queue holds at most ADDP_RESULT_QUEUE_CAP records and at
 *     most 32 MiB of them; answers accepted while it is full are dropped.
 *     Records wait in a packed form (a typical answer takes about 200
 *     bytes, not 1144), so 131,072 typical answers fit in some 26 MB (the
 *     short answers of a flood in 17 MB). Any host on the network chooses
 *     what it sends: answers whose four texts are all 255 bytes long take
 *     1,146 bytes each, and the 32 MiB stop the queue at 29,184 of them.
 *     The worst a flood costs is so some 32 MB of resident memory above the
 *     idle program, whatever it sends (bench/RESULTS.md). A search thread
 *     reads a bounded number of datagrams per socket per receive cycle, so
 *     a flood neither holds it nor grows memory without limit, and
 *     ADDPStopSearch returns within one receive cycle at most, whatever
 *     arrives.
 *   - How a caller learns of lost answers: while a search runs,
 *     ADDPGetSearchResultCount equal to ADDP_RESULT_QUEUE_CAP means the
 *     queue is full and answers may be dropping. After ADDPStopSearch (and
 *     when ADDPStartSyncSearchEx returns) the last error is -1 with a
 *     message that counts what was lost, when anything was: "N answers were
 *     dropped: the result queue was full (131072 records or 32 MiB)" for the
 *     queue's caps (a synchronous search counts each device lost once, not
 *     its repeated answers), "N answers were dropped by the system: the
 *     receive buffers were full" for datagrams the system dropped because
 *     the search's socket buffers were full (a callback that holds the
 *     search thread while answers pour in, say), or both in one message
 *     ("...; N more were dropped by the system: ..."). Otherwise the stop
 *     leaves the last error as it was. On Linux the system's count is the
 *     kernel's per socket; Windows keeps none per socket (only the whole
 *     host's), so there only the queue's drops are reported.
 *   - Each search's receive buffers hold a burst while the search thread is
 *     busy. On Linux the answers are spread over up to 32 sockets per
 *     interface by the sender's address and port, each with its share of
 *     32 MiB per search (capped per socket by net.core.rmem_max: 212992 on
 *     a stock Debian, about 500 answers of 150 bytes). Answers of many
 *     devices so fill all the buffers (some 16,000 answers under the stock
 *     cap), but all answers from one source (one address and port) land in
 *     one socket and a burst of them holds only that socket's share (about
 *     500 under the stock cap). On Windows one socket per interface holds
 *     the interface's share of 32 MiB.
 *   - A search that could not run (no interface up, the interface list or
 *     a socket that could not be had) records the last error -1 with the
 *     cause, as a command does: ADDPStartSyncSearchEx returns -1 at once,
 *     and an asynchronous search says so at its ADDPStopSearch.
 *   - Each search and command socket binds the first local UDP port of
 *     23620-23651 that no other socket holds (a search one per interface),
 *     so a firewall can let in the devices' answers (UDP from port 2362)
 *     to these ports alone; when every one is taken it binds a port the
 *     system picks instead. The project's programs take the range from
 *     receive-ports in addp.conf.
 *   - Each search's sockets hold their local ports alone: no other socket,
 *     of this program (another handle's search) or of another, can share
 *     them and take their answers.
 *   - The search callback may close its own handle (ADDPClose inside the
 *     callback), and the caller's thread cannot know whether it did. So
 *     the rule is: such a close only ends the search and makes the handle
 *     invalid for every call but ADDPStopSearch and ADDPClose. The
 *     caller's ADDPStopSearch and ADDPClose on the handle, before or after
 *     that close, on one thread or two, return only once the search thread
 *     has ended, so after them no callback of the handle runs and its state
 *     may be freed; and the handle's value is not given out again by
 *     ADDPOpen before the caller's own ADDPClose of it. A caller that
 *     always ends with ADDPClose (after ADDPStopSearch or not) so needs no
 *     synchronisation of its own. One that never closes such a handle
 *     leaves the context's few hundred bytes; the sockets, the queued
 *     records and the thread are freed when the search ends.
 *   - A search whose thread cannot be started returns -1 with the last
 *     error -1 "The search thread could not be started".
 *   - A synchronous search with an infinite total time (0xFFFFFFFF) is
 *     bounded: it ends at most ADDP_SYNC_SEARCH_MAX_MS after it started, so
 *     a search in which no device ever answers still returns (0).
 *   - The library keeps no copy of a password: request buffers that held
 *     one are wiped before the call returns.
 *
 * Notification by event (ADDPStartAsyncSearchEvent)
 *   On Linux an ADDPEvent is an eventfd(2) descriptor, which any C program
 *   can make with eventfd(0, EFD_CLOEXEC) and wait on with poll(2) or read(2).
 *   The search thread "sets" it by writing the 64-bit value 1 to it, so a
 *   read returns how many notifications came since the last read. On Windows
 *   it is the HANDLE of an auto-reset event, set with SetEvent.
 *
 * Notification by window message (ADDPStartAsyncSearchMessage)
 *   On Windows the window is an HWND. Elsewhere an ADDPWindow is an opaque
 *   value that a windowing layer registers with the process's window
 *   registry (an internal interface of the project's own programs); a window
 *   that is not registered does not
 *   exist, so with libaddp.so alone, where no windowing layer runs, the call
 *   fails with -1 and the callback and event kinds serve instead.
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

/* The longest a synchronous search with an infinite total time lasts. */
#define ADDP_SYNC_SEARCH_MAX_MS 600000u

/* Idle and total time meaning "no limit" for ADDPStartSyncSearchEx. */
#define ADDP_INFINITE 0xFFFFFFFFu

/* The most records a handle's result queue holds (and at most 32 MiB of
 * them); answers accepted while it is full are dropped (a caller that takes
 * records as they are notified never sees it full; see the top of this file
 * for how a caller learns of drops). */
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

/* Opens a client context. magic: callers pass ADDP_MAGIC_DAZO; 0 fails.
 * Returns the new handle, or NULL. */
ADDP_API ADDPHandle ADDP_CALL ADDPOpen(uint32_t magic);

/* Stops a running asynchronous search, frees every queued record and the
 * context. Returns 0 (for an invalid handle too; no caller needs more).
 * Must not run while another call on the handle other than ADDPStopSearch
 * is in progress on another thread.
 * From inside the search callback it ends the search and makes the handle
 * invalid for every call but ADDPStopSearch and ADDPClose; no further
 * callback comes. The caller's own ADDPClose still frees the handle (see
 * the top of this file). */
ADDP_API int32_t ADDP_CALL ADDPClose(ADDPHandle handle);

/* The last error code of the handle, or -1 for an invalid handle. */
ADDP_API int32_t ADDP_CALL ADDPGetLastError(ADDPHandle handle);

/* Copies the last error message into buffer (at most size-1 characters, the
 * rest NUL-filled). Returns 0; -1 for an invalid handle, a NULL buffer or a
 * size of 0. */
ADDP_API int32_t ADDP_CALL ADDPGetLastErrorMessage(ADDPHandle handle, char *buffer, uint32_t size);

/* ---- searching ---------------------------------------------------------- */

/* ADDPStartSyncSearchEx(handle, 5000, 60000). */
ADDP_API int32_t ADDP_CALL ADDPStartSyncSearch(ADDPHandle handle);

/* Runs a whole search: it ends idleMs after the last receive cycle that
 * brought answers, or after totalMs, whichever comes first. Each device is
 * queued once. Both times must be non-zero and not both ADDP_INFINITE.
 * Returns the number of records queued, or -1 (also for a search that could
 * not run, with the cause as the last error). */
ADDP_API int32_t ADDP_CALL ADDPStartSyncSearchEx(ADDPHandle handle, uint32_t idleMs, uint32_t totalMs);

/* Starts an asynchronous search that calls callback on the search thread
 * after every receive cycle that left records waiting. Returns 0 or -1. */
ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchCallback(ADDPHandle handle, ADDPSearchCallback callback,
                                                        uint32_t userValue);

/* As above, but posts message (not 0) to window with wParam 0 and lParam
 * userValue. The window must exist. Returns 0 or -1. */
ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchMessage(ADDPHandle handle, ADDPWindow window, uint32_t message,
                                                       uint32_t userValue);

/* As above, but sets event (see the top of this file). Returns 0 or -1. */
ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchEvent(ADDPHandle handle, ADDPEvent event);

/* Records waiting in the result queue, or -1. */
ADDP_API int32_t ADDP_CALL ADDPGetSearchResultCount(ADDPHandle handle);

/* Moves up to capacity records from the head of the queue into results.
 * Returns how many it moved, or -1. */
ADDP_API int32_t ADDP_CALL ADDPGetSearchResults(ADDPHandle handle, ADDPDeviceInfo *results, uint32_t capacity);

/* Ends an asynchronous search and returns once the search thread has ended
 * (also when the callback closed the handle). Does nothing when no
 * asynchronous search runs. Does nothing from inside the search callback.
 * When answers were lost (the queue's caps, the system's full buffers) or
 * the search could not run, the last error says so (code -1; see the top
 * of this file). */
ADDP_API void ADDP_CALL ADDPStopSearch(ADDPHandle handle);

/* ---- device commands ---------------------------------------------------- */

/* Reads one device's description into info. Returns 0, -1 or -2. */
ADDP_API int32_t ADDP_CALL ADDPGetDeviceInfo(ADDPHandle handle, const MacAddress *device, ADDPDeviceInfo *info);

/* Asks a device to reboot. Returns the device's result byte (0 is
 * success), -1 or -2; the device's error code and text become the last
 * error. */
ADDP_API int32_t ADDP_CALL ADDPRebootDevice(ADDPHandle handle, const MacAddress *device, const char *password);

/* Gives a device a fixed IP address, subnet mask and gateway (network byte
 * order). Returns as ADDPRebootDevice. */
ADDP_API int32_t ADDP_CALL ADDPSetNetwork(ADDPHandle handle, const MacAddress *device, uint32_t ipAddress,
                                          uint32_t subnetMask, uint32_t gateway, const char *password);

/* Switches a device's DHCP client on (enable 1) or off; only the low byte of
 * enable is sent. Returns as ADDPRebootDevice. */
ADDP_API int32_t ADDP_CALL ADDPSetDHCP(ADDPHandle handle, const MacAddress *device, uint32_t enable,
                                       const char *password);

#ifdef __cplusplus
}
#endif

#endif /* ADDP_H */
