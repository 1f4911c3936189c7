// platform.h - the operating-system services the ADDP library uses: UDP
// sockets, the readable-wait, the host's interface addresses, event
// signalling for ADDPStartAsyncSearchEvent and window messages.
//
// Everything above this layer is portable C++. platform_posix.cpp implements
// it for Linux; platform_win32.cpp holds the Windows side. Threads, events,
// timers and the re-entrant lock are in sync.h, on top of the C++ library.
#ifndef ADDP_PLATFORM_PLATFORM_H
#define ADDP_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "addp.h"

namespace addp::platform {

// A socket descriptor (a file descriptor on Linux, a SOCKET on Windows).
using Socket = intptr_t;
inline constexpr Socket kInvalidSocket = -1;

// The socket layer (WSAStartup/WSACleanup on Windows, nothing on Linux).
// Each ADDP context starts it once and stops it once.
bool SocketLayerStart();
void SocketLayerStop();

// ---- UDP sockets (IPv4 addresses in network byte order, ports in host order)

Socket UdpOpen();
bool UdpBind(Socket socket, uint32_t address, uint16_t port);
bool UdpSetMulticastInterface(Socket socket, uint32_t address);
bool UdpSetMulticastTtl(Socket socket, uint32_t ttl);
bool UdpSetNonBlocking(Socket socket);
// Asks for the largest receive buffer an unprivileged process may have, so a
// burst of answers is not dropped while the search thread is busy. Failure
// is harmless: the socket keeps its default buffer.
void UdpGrowReceiveBuffer(Socket socket);
// Sends one datagram; returns the number of bytes sent, or -1.
long UdpSendTo(Socket socket, const void* data, size_t size, uint32_t address, uint16_t port);
// The address the socket is bound to.
bool UdpLocalAddress(Socket socket, uint32_t* address);
void UdpClose(Socket socket);

// One received datagram of a batch.
struct ReceivedDatagram {
  size_t length = 0;      // bytes stored in the buffer
  bool truncated = false; // the datagram was larger than the buffer
};

// Reads up to `count` waiting datagrams without blocking, datagram i into
// buffers + i * bufferSize. Returns how many were read: 0 when nothing is
// waiting (or the socket failed).
size_t UdpReceiveBatch(Socket socket, uint8_t* buffers, size_t bufferSize, size_t count, ReceivedDatagram* datagrams);

// The most sockets one readable-wait looks at.
inline constexpr size_t kMaxWaitSockets = 64;

// Waits until at least one of the first min(count, kMaxWaitSockets) sockets
// is readable or timeoutMicros have passed. Sets readable[i] for each socket
// and returns the number of readable sockets: 0 after the timeout, -1 when
// the wait failed.
int WaitReadable(const Socket* sockets, size_t count, uint32_t timeoutMicros, bool* readable);

// The host's IPv4 unicast addresses, each once (see platform_posix.cpp for
// how they are found).
std::vector<uint32_t> ListInterfaceAddresses();

// ---- notifications

// Whether event is something ADDPStartAsyncSearchEvent may signal.
bool EventIsUsable(ADDPEvent event);
// Sets the event (an eventfd on Linux: writes the 64-bit value 1).
bool EventSet(ADDPEvent event);

// Whether the window exists, and posting a message to it from any thread.
bool WindowExists(ADDPWindow window);
bool WindowPost(ADDPWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Wipes memory that held a secret, in a way the compiler cannot drop.
void SecureWipe(void* data, size_t size);

}  // namespace addp::platform

#endif  // ADDP_PLATFORM_PLATFORM_H
