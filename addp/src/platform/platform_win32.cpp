// platform_win32.cpp - the platform layer on Windows: Winsock, the IP helper's
// adapter table, event objects and window messages.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// One readable-wait watches up to kMaxWaitSockets sockets and the wake-up:
// Winsock's fd_set holds FD_SETSIZE sockets, 64 unless raised here.
#define FD_SETSIZE 1040
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace addp::platform {

namespace {

SOCKET Sock(Socket socket) { return static_cast<SOCKET>(socket); }

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  sa.sin_port = htons(port);
  return sa;
}

bool IsLoopback(uint32_t address) { return (ntohl(address) >> 24) == 127; }

// The adapter's friendly name ("Ethernet 2"), UTF-8; its system name when
// it has none.
std::string AdapterName(const IP_ADAPTER_ADDRESSES& adapter) {
  if (adapter.FriendlyName != nullptr && adapter.FriendlyName[0] != L'\0') {
    const int n = WideCharToMultiByte(CP_UTF8, 0, adapter.FriendlyName, -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
      std::string text(static_cast<size_t>(n), '\0');
      WideCharToMultiByte(CP_UTF8, 0, adapter.FriendlyName, -1, text.data(), n, nullptr, nullptr);
      text.resize(static_cast<size_t>(n - 1));
      return text;
    }
  }
  return adapter.AdapterName != nullptr ? adapter.AdapterName : "";
}

bool SetNonBlocking(SOCKET s) {
  u_long on = 1;
  return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

// The IP helper is loaded from the system folder only, never imported: it
// is not one of the system's known DLLs, so an import of it would be looked
// for first in the program's own folder, where anyone who can write there
// (a portable copy unpacked in Downloads) could put their own iphlpapi.dll.
// LOAD_LIBRARY_SEARCH_SYSTEM32 also keeps its own dependencies to the
// system folder; Windows 7 without the update that knows the flag refuses
// it, and there the full path with the altered search order (the DLL's
// folder first) does the same. Loaded once, never unloaded.
using GetAdaptersAddressesFn = ULONG(WINAPI*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES, PULONG);

GetAdaptersAddressesFn SystemGetAdaptersAddresses() {
  static const GetAdaptersAddressesFn function = [] {
    HMODULE module = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
      wchar_t path[MAX_PATH];
      const UINT n = GetSystemDirectoryW(path, MAX_PATH);
      static const wchar_t kName[] = L"\\iphlpapi.dll";
      if (n == 0 || n + sizeof kName / sizeof kName[0] > MAX_PATH) return GetAdaptersAddressesFn{};
      std::memcpy(path + n, kName, sizeof kName);
      module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module == nullptr) return GetAdaptersAddressesFn{};
    return reinterpret_cast<GetAdaptersAddressesFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetAdaptersAddresses")));
  }();
  return function;
}

}  // namespace

// Winsock 1.1 is asked for, as the library needs nothing newer; every
// successful WSAStartup is paired with one WSACleanup.
bool SocketLayerStart() {
  WSADATA data;
  return WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

void SocketLayerStop() { WSACleanup(); }

Socket UdpOpen() {
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  // Not inherited by programs the caller starts.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return static_cast<Socket>(s);
}

bool UdpBind(Socket socket, uint32_t address, uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  return ::bind(Sock(socket), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool UdpSetMulticastInterface(Socket socket, uint32_t address) {
  in_addr ia{};
  ia.s_addr = address;
  return ::setsockopt(Sock(socket), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&ia), sizeof ia) == 0;
}

bool UdpSetMulticastTtl(Socket socket, uint32_t ttl) {
  const DWORD value = std::min<uint32_t>(ttl, 255);
  return ::setsockopt(Sock(socket), IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0;
}

bool UdpSetMulticastLoop(Socket socket, bool loop) {
  const DWORD value = loop ? 1 : 0;
  return ::setsockopt(Sock(socket), IPPROTO_IP, IP_MULTICAST_LOOP, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0;
}

bool UdpSetNonBlocking(Socket socket) { return SetNonBlocking(Sock(socket)); }

// Windows has no system cap like Linux's net.core.rmem_max: the buffer is
// what the caller asks for, its share of the search's budget (with one
// socket per interface, the interface's whole share).
void UdpGrowReceiveBuffer(Socket socket, uint32_t bytes) {
  const int wanted = static_cast<int>(std::min<uint32_t>(bytes, INT_MAX));
  int current = 0;
  int len = sizeof current;
  if (::getsockopt(Sock(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&current), &len) == 0 &&
      current >= wanted) {
    return;
  }
  ::setsockopt(Sock(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&wanted), sizeof wanted);
}

// SO_REUSEADDR on Windows hands each datagram to one of the sockets only and
// spreads nothing: the search keeps one socket per interface.
bool UdpCanSpread() { return false; }
bool UdpSharePort(Socket, bool share) { return !share; }

// Without it, another program could bind the same address and port with
// SO_REUSEADDR and take the answers meant for this socket.
bool UdpExclusive(Socket socket) {
  const BOOL on = TRUE;
  return ::setsockopt(Sock(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) ==
         0;
}

bool UdpPortHeldOnlyBy(uint32_t, uint16_t, const Socket*, size_t) { return true; }

bool UdpDropCount(Socket, uint64_t*) { return false; }

long UdpSendTo(Socket socket, const void* data, size_t size, uint32_t address, uint16_t port) {
  if (size > static_cast<size_t>(INT_MAX)) return -1;
  const sockaddr_in sa = MakeAddress(address, port);
  const int sent = ::sendto(Sock(socket), static_cast<const char*>(data), static_cast<int>(size), 0,
                            reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return sent == SOCKET_ERROR ? -1 : static_cast<long>(sent);
}

bool UdpLocalEndpoint(Socket socket, uint32_t* address, uint16_t* port) {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (::getsockname(Sock(socket), reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
    return false;
  *address = sa.sin_addr.s_addr;
  *port = ntohs(sa.sin_port);
  return true;
}

bool UdpLocalAddress(Socket socket, uint32_t* address) {
  uint16_t port = 0;
  return UdpLocalEndpoint(socket, address, &port);
}

void UdpClose(Socket socket) {
  if (socket != kInvalidSocket) ::closesocket(Sock(socket));
}

size_t UdpReceiveBatch(Socket socket, uint8_t* buffers, size_t bufferSize, size_t count, ReceivedDatagram* datagrams) {
  const int size = static_cast<int>(std::min<size_t>(bufferSize, INT_MAX));
  size_t got = 0;
  while (got < count) {
    char* buffer = reinterpret_cast<char*>(buffers + got * bufferSize);
    const int n = ::recv(Sock(socket), buffer, size, 0);
    if (n != SOCKET_ERROR) {
      datagrams[got].length = static_cast<size_t>(n);
      datagrams[got].truncated = false;
      ++got;
      continue;
    }
    const int error = WSAGetLastError();
    if (error == WSAEMSGSIZE) {
      // The buffer holds the start of a larger datagram; the rest is lost.
      datagrams[got].length = bufferSize;
      datagrams[got].truncated = true;
      ++got;
      continue;
    }
    if (error == WSAECONNRESET) {
      // A port-unreachable report of an earlier send is not a datagram,
      // but it counts toward the batch as an empty one (which the reader
      // passes over): a stream of them then ends the batch like datagrams
      // do, and the reader looks at the stop signal between batches.
      datagrams[got].length = 0;
      datagrams[got].truncated = false;
      ++got;
      continue;
    }
    break;  // WSAEWOULDBLOCK: nothing more waiting; anything else: the socket failed
  }
  return got;
}

// The wake-up is a UDP socket bound to 127.0.0.1 and connected to its own
// address: setting it sends it one byte, which makes it readable, so the
// readable-wait's select watches it beside the sockets.
Wakeup WakeupCreate() {
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return kNoWakeup;
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  sockaddr_in self = MakeAddress(htonl(INADDR_LOOPBACK), 0);
  int len = sizeof self;
  // Its port is its own: without SO_EXCLUSIVEADDRUSE another program could
  // bind 127.0.0.1 and the same port with SO_REUSEADDR, and send to it from
  // there (the one address a connected socket takes datagrams from).
  const BOOL exclusive = TRUE;
  if (::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive) !=
          0 ||
      ::bind(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&self), &len) != 0 ||
      ::connect(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 || !SetNonBlocking(s)) {
    ::closesocket(s);
    return kNoWakeup;
  }
  return static_cast<Wakeup>(s);
}

void WakeupSet(Wakeup wakeup) {
  if (wakeup == kNoWakeup) return;
  const char one = 1;
  ::send(static_cast<SOCKET>(wakeup), &one, 1, 0);
}

bool WakeupConsume(Wakeup wakeup) {
  if (wakeup == kNoWakeup) return false;
  bool was = false;
  char byte;
  while (::recv(static_cast<SOCKET>(wakeup), &byte, 1, 0) != SOCKET_ERROR) was = true;
  return was;
}

void WakeupClose(Wakeup wakeup) {
  if (wakeup != kNoWakeup) ::closesocket(static_cast<SOCKET>(wakeup));
}

int WaitReadable(const Socket* sockets, size_t count, uint32_t timeoutMicros, bool* readable, Wakeup wakeup,
                 bool* woken) {
  count = std::min(count, kMaxWaitSockets);
  static_assert(FD_SETSIZE >= kMaxWaitSockets + 1, "fd_set holds every socket of one wait and the wake-up");
  if (woken != nullptr) *woken = false;
  fd_set set;
  FD_ZERO(&set);
  for (size_t i = 0; i < count; ++i) {
    readable[i] = false;
    FD_SET(Sock(sockets[i]), &set);
  }
  if (wakeup != kNoWakeup) FD_SET(static_cast<SOCKET>(wakeup), &set);
  if (set.fd_count == 0) {
    // select with no socket fails on Windows; an empty wait is a pause.
    Sleep((timeoutMicros + 999) / 1000);
    return 0;
  }
  timeval tv;
  tv.tv_sec = static_cast<long>(timeoutMicros / 1000000);
  tv.tv_usec = static_cast<long>(timeoutMicros % 1000000);
  const int rc = ::select(0, &set, nullptr, nullptr, &tv);
  if (rc == SOCKET_ERROR) return -1;
  int ready = 0;
  for (size_t i = 0; i < count; ++i) {
    readable[i] = FD_ISSET(Sock(sockets[i]), &set) != 0;
    ready += readable[i] ? 1 : 0;
  }
  if (woken != nullptr && wakeup != kNoWakeup) *woken = FD_ISSET(static_cast<SOCKET>(wakeup), &set) != 0;
  return ready;
}

// The interface list: the IPv4 unicast addresses of the adapters that are
// up and can multicast, from the system's adapter table, in its order, each
// in the preferred duplicate-address state; loopback addresses only when
// nothing else is searched. The other adapters and addresses are listed
// with the reason.
bool ListInterfaces(std::vector<InterfaceEntry>* result) {
  result->clear();
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::unique_ptr<uint8_t[]> buffer;
  const GetAdaptersAddressesFn getAdaptersAddresses = SystemGetAdaptersAddresses();
  if (getAdaptersAddresses == nullptr) return false;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  // The table may grow between the two calls: try a few times.
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.reset(new (std::nothrow) uint8_t[size]);
    if (!buffer) return false;
    rc = getAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  // No adapter at all is an empty table, not a failure.
  if (rc == ERROR_NO_DATA) return true;
  if (rc != NO_ERROR) return false;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter != nullptr;
       adapter = adapter->Next) {
    const std::string name = AdapterName(*adapter);
    const bool up = adapter->OperStatus == IfOperStatusUp;
    const bool loopbackAdapter = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    bool any = false;
    for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
      const SOCKET_ADDRESS& sa = unicast->Address;
      if (sa.lpSockaddr == nullptr || sa.lpSockaddr->sa_family != AF_INET ||
          sa.iSockaddrLength < static_cast<INT>(sizeof(sockaddr_in))) {
        continue;
      }
      sockaddr_in in;
      std::memcpy(&in, sa.lpSockaddr, sizeof in);
      const uint32_t address = in.sin_addr.s_addr;
      if (address == 0) continue;
      any = true;
      const bool loopback = loopbackAdapter || IsLoopback(address);
      InterfaceUse use = InterfaceUse::kSearched;
      if (!up) {
        use = InterfaceUse::kDown;
      } else if (!loopback && (adapter->Flags & IP_ADAPTER_NO_MULTICAST) != 0) {
        use = InterfaceUse::kNoMulticast;
      } else if (unicast->DadState != IpDadStatePreferred) {
        // An address still in duplicate-address detection (tentative), or
        // found a duplicate, cannot be bound yet, and one socket that
        // cannot be opened empties the whole set: only preferred
        // addresses are used.
        use = InterfaceUse::kNotUsable;
      }
      result->push_back({name, address, loopback, use});
    }
    if (!any) result->push_back({name, 0, loopbackAdapter, up ? InterfaceUse::kNoIpv4 : InterfaceUse::kDown});
  }
  SettleLoopback(result);
  return true;
}

// An event handle for ADDPStartAsyncSearchEvent: the system must know the
// handle (the type of object behind it cannot be asked without waiting on
// it, which would take an auto-reset event's signal).
bool EventIsUsable(ADDPEvent event) {
  DWORD flags = 0;
  return event != nullptr && event != INVALID_HANDLE_VALUE && GetHandleInformation(static_cast<HANDLE>(event), &flags);
}

bool EventSet(ADDPEvent event) { return SetEvent(static_cast<HANDLE>(event)) != 0; }

bool WindowExists(ADDPWindow window) { return window != nullptr && ::IsWindow(static_cast<HWND>(window)); }

bool WindowPost(ADDPWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::PostMessageW(static_cast<HWND>(window), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) !=
         0;
}

void SecureWipe(void* data, size_t size) { SecureZeroMemory(data, size); }

}  // namespace addp::platform
