// platform.h - the operating-system services the ADDP library uses: UDP
// sockets, the readable-wait, the host's interface addresses, event
// signalling for ADDPStartAsyncSearchEvent and window messages.
//
// Everything above this layer is portable C++. On Linux it is
// platform_posix.cpp (what POSIX offers) and platform_linux.cpp (what only
// Linux has); platform_win32.cpp holds the Windows side. Threads, events,
// timers and the re-entrant lock are in sync.h, on top of the C++ library.
#ifndef ADDP_PLATFORM_PLATFORM_H
#define ADDP_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "addp.h"
#include "addp_interfaces.h"

namespace addp::platform {

// A socket descriptor (a file descriptor on Linux, a SOCKET on Windows).
using Socket = intptr_t;
inline constexpr Socket kInvalidSocket = -1;

// The socket layer (WSAStartup/WSACleanup on Windows, nothing on Linux).
// Each ADDP context starts it once and stops it once.
bool SocketLayerStart();
void SocketLayerStop();

// ---- UDP sockets (IPv4 addresses in network byte order, ports in host order)

// A UDP socket for IPv4. (Linux makes it non-blocking at once; Windows
// leaves that to UdpSetNonBlocking, ioctlsocket FIONBIO.)
Socket UdpOpen();
bool UdpBind(Socket socket, uint32_t address, uint16_t port);
bool UdpSetMulticastInterface(Socket socket, uint32_t address);
bool UdpSetMulticastTtl(Socket socket, uint32_t ttl);
bool UdpSetNonBlocking(Socket socket);
// Whether the multicast datagrams this socket sends are also delivered to
// the host's own sockets that joined the group (on by default).
// Linux: IP_MULTICAST_LOOP on the sending socket, which decides for every
// local receiver. Windows: IP_MULTICAST_LOOP too, but Winsock applies it on
// the receiving side only: it keeps this socket from receiving looped
// datagrams and leaves other local receivers (which set their own) as they
// are.
bool UdpSetMulticastLoop(Socket socket, bool loop);
// Asks for a receive buffer of `bytes` (the caller's share of a search's
// budget), so a burst of answers is not dropped while the search thread is
// busy; never more than the system lets an unprivileged process have.
// Failure is harmless: the socket keeps its default buffer.
// Linux: SO_RCVBUF with min(bytes, net.core.rmem_max) (the kernel doubles
// it for its bookkeeping). Windows: SO_RCVBUF with `bytes`; Windows has no
// system cap like Linux's.
void UdpGrowReceiveBuffer(Socket socket, uint32_t bytes);
// Whether the system spreads incoming datagrams over a group of sockets
// that share one local address and port (by the sender's address and
// port), each socket with a receive buffer of its own. Linux: yes
// (SO_REUSEPORT). Windows: no (SO_REUSEADDR there hands each datagram to
// one of the sockets only), so the search keeps one socket per interface.
bool UdpCanSpread();
// share: marks a socket as a member of such a group; before its bind to
// join one, or after its bind to let others join it. !share: forbids
// sharing again, after which no other socket can bind the port (the
// members already bound stay). Linux: SO_REUSEPORT on or off.
// Windows: share returns false and sets nothing; !share returns true.
bool UdpSharePort(Socket socket, bool share);
// Before bind, for a socket that shares its port with nobody: no other
// socket, of any program, may bind the same address and port, whatever
// options it sets. Windows: SO_EXCLUSIVEADDRUSE. Linux: nothing to set (a
// socket bound without SO_REUSEADDR or SO_REUSEPORT is alone on its port).
bool UdpExclusive(Socket socket);
// Whether the system's socket table shows no UDP socket on address:port
// (or on the wildcard address and port) but the `count` given. True where
// the table cannot be read. Linux: /proc/net/udp, matched by the sockets'
// inode numbers. Windows: true (the sockets there hold their port
// exclusively).
bool UdpPortHeldOnlyBy(uint32_t address, uint16_t port, const Socket* sockets, size_t count);
// How many datagrams the system dropped for this socket because its
// receive buffer was full (or for a bad checksum): the kernel's own count
// since the socket was made. False where the system keeps no such count.
// Linux: SO_MEMINFO's SK_MEMINFO_DROPS, the counter that SO_RXQ_OVFL
// reports with each datagram, read at once instead of with the next
// datagram (drops after the last datagram read count too). Windows: false;
// its only counts of dropped datagrams (GetUdpStatistics) are the whole
// host's, of every program, and cannot be told apart per socket.
bool UdpDropCount(Socket socket, uint64_t* drops);
// Sends one datagram; returns the number of bytes sent, or -1.
long UdpSendTo(Socket socket, const void* data, size_t size, uint32_t address, uint16_t port);
// The address the socket is bound to.
bool UdpLocalAddress(Socket socket, uint32_t* address);
// The address and port (host order) the socket is bound to.
// Windows: getsockname, as UdpLocalAddress, plus ntohs(sin_port).
bool UdpLocalEndpoint(Socket socket, uint32_t* address, uint16_t* port);
void UdpClose(Socket socket);

// One received datagram of a batch.
struct ReceivedDatagram {
  size_t length = 0;       // bytes stored in the buffer
  bool truncated = false;  // the datagram was larger than the buffer
};

// Reads up to `count` waiting datagrams without blocking, datagram i into
// buffers + i * bufferSize. Returns how many were read: 0 when nothing is
// waiting (or the socket failed). Windows: a read that yields only an
// error report of an earlier send (WSAECONNRESET) counts as a datagram of
// length 0.
size_t UdpReceiveBatch(Socket socket, uint8_t* buffers, size_t bufferSize, size_t count, ReceivedDatagram* datagrams);

// The most sockets one readable-wait looks at.
// A search and a locate step use at most this many interface addresses
// (one socket each at least); the ones past it are left out.
inline constexpr size_t kMaxWaitSockets = 1024;

// A wake-up: a signal that another thread sets and that a readable-wait can
// watch beside its sockets, so a waiting thread is woken at once (the stop
// signal of the search thread). It stays set until consumed.
// Linux: an eventfd (non-blocking, close-on-exec); set writes 1, consume
// reads the counter.
// Windows: a UDP socket bound to 127.0.0.1 port 0 and connected to its own
// address, non-blocking; set sends one byte to it, consume reads until
// WSAEWOULDBLOCK; WaitReadable puts it in the select set beside the sockets
// (select takes 64 sockets by default: FD_SETSIZE is raised to hold
// kMaxWaitSockets and the wake-up). Any other form is fine if WaitReadable can watch it.
using Wakeup = intptr_t;
inline constexpr Wakeup kNoWakeup = -1;
// A new wake-up, not set; kNoWakeup when the system has none to give.
Wakeup WakeupCreate();
// Sets it (from any thread). Setting a set wake-up changes nothing.
void WakeupSet(Wakeup wakeup);
// Whether it was set; clears it. Never blocks.
bool WakeupConsume(Wakeup wakeup);
void WakeupClose(Wakeup wakeup);

// Waits until at least one of the first min(count, kMaxWaitSockets) sockets
// is readable, the wake-up (if not kNoWakeup) is set, or timeoutMicros have
// passed. Sets readable[i] for each socket and returns the number of
// readable sockets: 0 after the timeout, -1 when the wait failed. *woken
// (when not null) tells whether the wake-up is set; the wait does not
// consume it.
int WaitReadable(const Socket* sockets, size_t count, uint32_t timeoutMicros, bool* readable, Wakeup wakeup = kNoWakeup,
                 bool* woken = nullptr);

// The interface table (InterfaceUse, InterfaceEntry, ListInterfaces) is in
// addp_interfaces.h, which the project's programs also use.

// The last step of both platforms' ListInterfaces, on entries whose
// loopback ones are still marked kSearched when they are up: they stay
// searched when no other entry is, else they become kLoopback.
void SettleLoopback(std::vector<InterfaceEntry>* entries);

// The addresses of ListInterfaces that a search uses, each once, in order
// (a search opens one socket per address). False when the table cannot be
// read; true with an empty list when nothing is searched.
bool ListInterfaceAddresses(std::vector<uint32_t>* addresses);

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
