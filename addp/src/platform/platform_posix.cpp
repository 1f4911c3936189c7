// platform_posix.cpp - the platform layer's POSIX part, for Linux: UDP
// sockets over the BSD socket calls, the readable-wait (ppoll), the
// interface table (SIOCGIFCONF, SIOCGIFFLAGS, if_nameindex) and window
// messages through the library's window registry. What only Linux has
// (eventfd, recvmmsg, SO_MEMINFO, SO_REUSEPORT's spreading, /proc) is in
// platform_linux.cpp.

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "addp_window.h"
#include "platform/platform.h"

namespace addp::platform {

namespace {

int Fd(Socket socket) { return static_cast<int>(socket); }

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  sa.sin_port = htons(port);
  return sa;
}

bool IsLoopback(uint32_t address) { return (ntohl(address) >> 24) == 127; }

}  // namespace

bool SocketLayerStart() { return true; }
void SocketLayerStop() {}

Socket UdpOpen() {
  // Made non-blocking here, in the same call: UdpSetNonBlocking then has
  // nothing left to do.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
  return fd < 0 ? kInvalidSocket : Socket{fd};
}

bool UdpBind(Socket socket, uint32_t address, uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  return ::bind(Fd(socket), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool UdpSetMulticastInterface(Socket socket, uint32_t address) {
  in_addr ia{};
  ia.s_addr = address;
  return ::setsockopt(Fd(socket), IPPROTO_IP, IP_MULTICAST_IF, &ia, sizeof ia) == 0;
}

bool UdpSetMulticastTtl(Socket socket, uint32_t ttl) {
  const int value = static_cast<int>(std::min<uint32_t>(ttl, 255));
  return ::setsockopt(Fd(socket), IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value) == 0;
}

bool UdpSetMulticastLoop(Socket socket, bool loop) {
  const unsigned char value = loop ? 1 : 0;
  return ::setsockopt(Fd(socket), IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value) == 0;
}

bool UdpSetNonBlocking(Socket socket) {
  // UdpOpen made it non-blocking already.
  return socket != kInvalidSocket;
}

bool UdpExclusive(Socket socket) { return socket != kInvalidSocket; }

long UdpSendTo(Socket socket, const void* data, size_t size, uint32_t address, uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  for (;;) {
    const ssize_t sent =
        ::sendto(Fd(socket), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (sent < 0 && errno == EINTR) continue;
    return sent < 0 ? -1 : static_cast<long>(sent);
  }
}

bool UdpLocalEndpoint(Socket socket, uint32_t* address, uint16_t* port) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return false;
  *address = sa.sin_addr.s_addr;
  *port = ntohs(sa.sin_port);
  return true;
}

bool UdpLocalAddress(Socket socket, uint32_t* address) {
  uint16_t port = 0;
  return UdpLocalEndpoint(socket, address, &port);
}

void UdpClose(Socket socket) {
  if (socket != kInvalidSocket) ::close(Fd(socket));
}

int WaitReadable(const Socket* sockets, size_t count, uint32_t timeoutMicros, bool* readable, Wakeup wakeup,
                 bool* woken) {
  count = std::min(count, kMaxWaitSockets);
  pollfd fds[kMaxWaitSockets + 1];
  for (size_t i = 0; i < count; ++i) {
    fds[i].fd = Fd(sockets[i]);
    fds[i].events = POLLIN;
    fds[i].revents = 0;
    readable[i] = false;
  }
  size_t watched = count;
  if (wakeup != kNoWakeup) {
    fds[watched].fd = static_cast<int>(wakeup);
    fds[watched].events = POLLIN;
    fds[watched].revents = 0;
    ++watched;
  }
  if (woken != nullptr) *woken = false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point limit = Clock::now() + std::chrono::microseconds(timeoutMicros);
  for (;;) {
    const auto left = std::max(Clock::duration::zero(), limit - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const int rc = ::ppoll(fds, watched, &ts, nullptr);
    if (rc < 0 && errno == EINTR) continue;  // a signal is not a failed wait: wait out the rest
    if (rc < 0) return -1;
    int ready = 0;
    for (size_t i = 0; i < count; ++i) {
      if (fds[i].revents & POLLNVAL) return -1;
      // An error or hang-up also makes the socket readable: the read then
      // yields nothing and the socket is passed over.
      readable[i] = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      ready += readable[i] ? 1 : 0;
    }
    if (watched > count) {
      if (fds[count].revents & POLLNVAL) return -1;
      if (woken != nullptr) *woken = (fds[count].revents & POLLIN) != 0;
    }
    return ready;
  }
}

// The interface list, from the kernel's interface table (one SIOCGIFCONF,
// which lists the IPv4 addresses of the interfaces in the kernel's order,
// and SIOCGIFFLAGS for each): the addresses of the interfaces that are up
// and can multicast, loopback left out unless nothing else is searched. Nothing is resolved: a
// lookup of the host's own name can stall for seconds on a resolver that
// does not answer, and its answer (127.0.1.1 on stock Debian, or one card's
// address) says nothing about which cards reach devices.
bool ListInterfaces(std::vector<InterfaceEntry>* result) {
  result->clear();
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Closed on every way out, a thrown bad_alloc included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::vector<ifreq> entries(16);
  ifconf conf{};
  for (;;) {
    conf.ifc_len = static_cast<int>(entries.size() * sizeof(ifreq));
    conf.ifc_req = entries.data();
    if (::ioctl(fd, SIOCGIFCONF, &conf) != 0) return false;
    // A full buffer may have been cut short: ask again with more room.
    if (static_cast<size_t>(conf.ifc_len) + sizeof(ifreq) <= entries.size() * sizeof(ifreq)) break;
    if (entries.size() >= 65536) break;
    entries.resize(entries.size() * 4);
  }
  // The flags of an interface; false when it is gone (or has none).
  const auto flagsOf = [fd](const char* name, short* out) {
    ifreq flags{};
    std::strncpy(flags.ifr_name, name, sizeof flags.ifr_name - 1);
    if (::ioctl(fd, SIOCGIFFLAGS, &flags) != 0) return false;
    *out = flags.ifr_flags;
    return true;
  };
  const auto classify = [](short flags, bool loopback) {
    if ((flags & IFF_UP) == 0) return InterfaceUse::kDown;
    // Loopback delivers multicast whether or not it carries the flag.
    if (!loopback && (flags & IFF_MULTICAST) == 0) return InterfaceUse::kNoMulticast;
    return InterfaceUse::kSearched;
  };
  const size_t n = static_cast<size_t>(conf.ifc_len) / sizeof(ifreq);
  std::vector<std::string> withAddress;
  for (size_t i = 0; i < n; ++i) {
    if (entries[i].ifr_addr.sa_family != AF_INET) continue;
    sockaddr_in sa;
    std::memcpy(&sa, &entries[i].ifr_addr, sizeof sa);
    // An alias ("eth0:1") is named as the system names it.
    const std::string name(entries[i].ifr_name, strnlen(entries[i].ifr_name, sizeof entries[i].ifr_name));
    withAddress.push_back(name.substr(0, name.find(':')));
    short flags = 0;
    if (!flagsOf(name.c_str(), &flags)) continue;
    const uint32_t address = sa.sin_addr.s_addr;
    if (address == 0) continue;
    const bool loopback = (flags & IFF_LOOPBACK) != 0 || IsLoopback(address);
    result->push_back({name, address, loopback, classify(flags, loopback)});
  }
  // The interfaces that SIOCGIFCONF leaves out: those without an address.
  if (struct if_nameindex* names = ::if_nameindex()) {
    struct NamesFreer {
      struct if_nameindex* names;
      ~NamesFreer() { ::if_freenameindex(names); }
    } freer{names};
    for (const struct if_nameindex* i = names; i->if_index != 0 && i->if_name != nullptr; ++i) {
      if (std::find(withAddress.begin(), withAddress.end(), i->if_name) != withAddress.end()) continue;
      short flags = 0;
      if (!flagsOf(i->if_name, &flags)) continue;
      const bool loopback = (flags & IFF_LOOPBACK) != 0;
      result->push_back({i->if_name, 0, loopback, (flags & IFF_UP) == 0 ? InterfaceUse::kDown : InterfaceUse::kNoIpv4});
    }
  }
  SettleLoopback(result);
  return true;
}

bool WindowExists(ADDPWindow window) { return window != nullptr && addp::IsWindow(window); }

bool WindowPost(ADDPWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return addp::PostWindowMessage(window, message, wParam, lParam);
}

}  // namespace addp::platform
