// platform_posix.cpp - the platform layer on Linux.
#if !defined(_WIN32)

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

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

void AppendOnce(std::vector<uint32_t>& list, uint32_t address) {
  if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
}

// The IPv4 addresses of the interfaces that are up, loopback included, in
// the order the kernel lists them.
std::vector<uint32_t> InterfaceTableAddresses() {
  std::vector<uint32_t> result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) continue;
    if ((ifa->ifa_flags & IFF_UP) == 0) continue;
    sockaddr_in sa;
    std::memcpy(&sa, ifa->ifa_addr, sizeof sa);
    AppendOnce(result, sa.sin_addr.s_addr);
  }
  freeifaddrs(list);
  return result;
}

// The addresses the resolver gives for the host's own name.
std::vector<uint32_t> ResolverAddresses() {
  std::vector<uint32_t> result;
  char name[261] = {};
  if (gethostname(name, sizeof name - 1) != 0) return result;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0) return result;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || ai->ai_addr == nullptr || ai->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in sa;
    std::memcpy(&sa, ai->ai_addr, sizeof sa);
    AppendOnce(result, sa.sin_addr.s_addr);
  }
  freeaddrinfo(found);
  return result;
}

int ReadRmemMax() {
  int value = 0;
  if (FILE* f = std::fopen("/proc/sys/net/core/rmem_max", "r")) {
    if (std::fscanf(f, "%d", &value) != 1) value = 0;
    std::fclose(f);
  }
  return value;
}

}  // namespace

bool SocketLayerStart() { return true; }
void SocketLayerStop() {}

Socket UdpOpen() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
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

bool UdpSetNonBlocking(Socket socket) {
  const int flags = ::fcntl(Fd(socket), F_GETFL);
  return flags >= 0 && ::fcntl(Fd(socket), F_SETFL, flags | O_NONBLOCK) == 0;
}

void UdpGrowReceiveBuffer(Socket socket) {
  // The kernel caps what an unprivileged process may ask for at rmem_max
  // (SO_RCVBUFFORCE, which goes past it, needs CAP_NET_ADMIN and is not
  // used). The value is read once per process.
  static const int rmemMax = ReadRmemMax();
  if (rmemMax <= 0) return;
  int current = 0;
  socklen_t len = sizeof current;
  // The kernel reports twice the requested size (its bookkeeping share).
  if (::getsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUF, &current, &len) == 0 && current / 2 >= rmemMax) return;
  ::setsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUF, &rmemMax, sizeof rmemMax);
}

long UdpSendTo(Socket socket, const void* data, size_t size, uint32_t address, uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  for (;;) {
    const ssize_t sent =
        ::sendto(Fd(socket), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (sent < 0 && errno == EINTR) continue;
    return sent < 0 ? -1 : static_cast<long>(sent);
  }
}

bool UdpLocalAddress(Socket socket, uint32_t* address) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return false;
  *address = sa.sin_addr.s_addr;
  return true;
}

void UdpClose(Socket socket) {
  if (socket != kInvalidSocket) ::close(Fd(socket));
}

size_t UdpReceiveBatch(Socket socket, uint8_t* buffers, size_t bufferSize, size_t count, ReceivedDatagram* datagrams) {
  constexpr size_t kMaxBatch = 64;
  count = std::min(count, kMaxBatch);
  if (count == 0) return 0;
  iovec iov[kMaxBatch];
  mmsghdr msgs[kMaxBatch];
  std::memset(msgs, 0, sizeof(mmsghdr) * count);
  for (size_t i = 0; i < count; ++i) {
    iov[i].iov_base = buffers + i * bufferSize;
    iov[i].iov_len = bufferSize;
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  int got;
  do {
    got = ::recvmmsg(Fd(socket), msgs, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return 0;
  for (int i = 0; i < got; ++i) {
    datagrams[i].length = msgs[i].msg_len;
    datagrams[i].truncated = (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
  }
  return static_cast<size_t>(got);
}

int WaitReadable(const Socket* sockets, size_t count, uint32_t timeoutMicros, bool* readable) {
  count = std::min(count, kMaxWaitSockets);
  pollfd fds[kMaxWaitSockets];
  for (size_t i = 0; i < count; ++i) {
    fds[i].fd = Fd(sockets[i]);
    fds[i].events = POLLIN;
    fds[i].revents = 0;
    readable[i] = false;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point limit = Clock::now() + std::chrono::microseconds(timeoutMicros);
  for (;;) {
    const auto left = std::max(Clock::duration::zero(), limit - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const int rc = ::ppoll(fds, count, &ts, nullptr);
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
    return ready;
  }
}

// The interface list. The resolver's addresses for the host's own name are
// used when it gives any and they are all non-loopback addresses of
// interfaces that are up: that is the list a well-configured host publishes
// for itself. On most Linux hosts the own name resolves to a loopback
// address only (or to an address of no interface at all), so otherwise the
// list is the IPv4 addresses of the interfaces that are up, loopback
// included, in the kernel's order.
std::vector<uint32_t> ListInterfaceAddresses() {
  const std::vector<uint32_t> table = InterfaceTableAddresses();
  const std::vector<uint32_t> resolved = ResolverAddresses();
  const bool resolverUsable =
      !resolved.empty() && std::all_of(resolved.begin(), resolved.end(), [&](uint32_t a) {
        return !IsLoopback(a) && std::find(table.begin(), table.end(), a) != table.end();
      });
  return resolverUsable ? resolved : table;
}

bool EventIsUsable(ADDPEvent event) {
  if (event < 0 || ::fcntl(event, F_GETFD) < 0) return false;
  // Only an eventfd is written to: 8 bytes written to any other descriptor
  // (a file, a pipe, a socket) would be data there.
  char path[64];
  char target[64] = {};
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", event);
  const ssize_t n = ::readlink(path, target, sizeof target - 1);
  if (n < 0) return errno != ENOENT || access("/proc/self/fd", F_OK) != 0;  // no /proc: trust the caller
  return std::strcmp(target, "anon_inode:[eventfd]") == 0;
}

bool EventSet(ADDPEvent event) {
  const uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(event, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof one);
}

bool WindowExists(ADDPWindow window) { return window != nullptr && addp::IsWindow(window); }

bool WindowPost(ADDPWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return addp::PostWindowMessage(window, message, wParam, lParam);
}

void SecureWipe(void* data, size_t size) { explicit_bzero(data, size); }

}  // namespace addp::platform

#endif  // !_WIN32
