// platform_linux.cpp - the platform layer's Linux-only part: the receive
// buffer capped at net.core.rmem_max, SO_REUSEPORT's spreading of datagrams
// over a group of sockets, who else holds a port (/proc/net/udp), the
// socket's drop count (SO_MEMINFO), batched receives (recvmmsg), the
// wake-up and the caller's event (eventfd) and the password wipe
// (explicit_bzero). The POSIX part is platform_posix.cpp.

#include <fcntl.h>
#include <linux/sock_diag.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace addp::platform {

namespace {

int Fd(Socket socket) { return static_cast<int>(socket); }

int ReadRmemMax() {
  int value = 0;
  if (FILE* f = std::fopen("/proc/sys/net/core/rmem_max", "r")) {
    if (std::fscanf(f, "%d", &value) != 1) value = 0;
    std::fclose(f);
  }
  return value;
}

}  // namespace

void UdpGrowReceiveBuffer(Socket socket, uint32_t bytes) {
  // The kernel caps what an unprivileged process may ask for at rmem_max
  // (SO_RCVBUFFORCE, which goes past it, needs CAP_NET_ADMIN and is not
  // used). The value is read once per process.
  static const int rmemMax = ReadRmemMax();
  int wanted = static_cast<int>(std::min<uint32_t>(bytes, INT_MAX));
  if (rmemMax > 0) wanted = std::min(wanted, rmemMax);
  if (wanted <= 0) return;
  int current = 0;
  socklen_t len = sizeof current;
  // The kernel reports twice the requested size (its bookkeeping share).
  if (::getsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUF, &current, &len) == 0 && current / 2 >= wanted) return;
  ::setsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
}

bool UdpCanSpread() { return true; }

bool UdpSharePort(Socket socket, bool share) {
  const int on = share ? 1 : 0;
  return ::setsockopt(Fd(socket), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0;
}

// /proc/net/udp lists the UDP sockets of this network namespace, one a
// line: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when
// retrnsmt uid timeout inode ...", the local address as the 32-bit value in
// memory order and the port in host order, both in hexadecimal.
bool UdpPortHeldOnlyBy(uint32_t address, uint16_t port, const Socket* sockets, size_t count) {
  std::vector<ino_t> ours;
  for (size_t i = 0; i < count; ++i) {
    struct stat st;
    if (::fstat(Fd(sockets[i]), &st) != 0) return false;
    ours.push_back(st.st_ino);
  }
  FILE* table = std::fopen("/proc/net/udp", "re");
  if (table == nullptr) return true;
  bool alone = true;
  char line[512];
  if (std::fgets(line, sizeof line, table) == nullptr) {  // the heading
    std::fclose(table);
    return true;
  }
  while (alone && std::fgets(line, sizeof line, table) != nullptr) {
    unsigned slot = 0, localAddress = 0, localPort = 0, uid = 0;
    unsigned long inode = 0;
    if (std::sscanf(line, " %u: %8X:%4X %*8X:%*4X %*2X %*8X:%*8X %*2X:%*8X %*8X %u %*d %lu", &slot, &localAddress,
                    &localPort, &uid, &inode) != 5) {
      continue;
    }
    if (localPort != port || (localAddress != address && localAddress != 0)) continue;
    if (std::find(ours.begin(), ours.end(), static_cast<ino_t>(inode)) == ours.end()) alone = false;
  }
  std::fclose(table);
  return alone;
}

bool UdpDropCount(Socket socket, uint64_t* drops) {
  uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t len = sizeof info;
  if (::getsockopt(Fd(socket), SOL_SOCKET, SO_MEMINFO, info, &len) != 0 || len <= SK_MEMINFO_DROPS * sizeof info[0])
    return false;
  *drops = info[SK_MEMINFO_DROPS];
  return true;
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

Wakeup WakeupCreate() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd < 0 ? kNoWakeup : Wakeup{fd};
}

void WakeupSet(Wakeup wakeup) {
  const uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(static_cast<int>(wakeup), &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

bool WakeupConsume(Wakeup wakeup) {
  uint64_t value = 0;
  ssize_t n;
  do {
    n = ::read(static_cast<int>(wakeup), &value, sizeof value);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof value) && value != 0;
}

void WakeupClose(Wakeup wakeup) {
  if (wakeup != kNoWakeup) ::close(static_cast<int>(wakeup));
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

void SecureWipe(void* data, size_t size) { explicit_bzero(data, size); }

}  // namespace addp::platform
