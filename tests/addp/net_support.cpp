// net_support.cpp
#include "net_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace addptest {

// The octets are copied in memory order, so the value is in network byte order on any host and
// goes into s_addr without htonl. On a little-endian host Ip(127, 0, 0, 1) is the number
// 0x0100007F.
uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

MacAddress ToMac(const devsim::Mac& mac) {
  MacAddress m;
  std::memcpy(m.bytes, mac.data(), 6);
  return m;
}

devsim::DeviceConfig SimpleDevice(uint8_t index, const std::string& password) {
  devsim::DeviceConfig d;
  // The index ends both the MAC and the address, so it must differ per device; tests tell devices
  // apart by macAddress[5].
  d.mac = {0x02, 0x4F, 0x4B, 0x00, 0x00, index};
  d.ipAddress = Ip(192, 168, 7, index);
  d.subnetMask = Ip(255, 255, 255, 0);
  d.hostName = "dev-" + std::to_string(index);
  d.hardwareType = 9;
  d.password = password;
  return d;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock, so it is tried at least once even with a timeout of
  // 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string TestHandle::Message() const {
  char buffer[256] = {};
  ADDPGetLastErrorMessage(h_, buffer, sizeof buffer);
  return buffer;
}

void SimulatorTest::SetUp() {
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
}

Responder::Responder(ReplyFn reply) : reply_(std::move(reply)) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(2362);
  ip_mreqn join{};
  join.imr_multiaddr.s_addr = Ip(224, 0, 5, 128);
  join.imr_address.s_addr = Ip(127, 0, 0, 1);
  // SO_REUSEADDR must be set before bind to have an effect on it. A failed step leaves fd_ at -1,
  // which ok() reports, and no thread starts.
  if (fd_ < 0 || setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return;
  }
  stop_ = eventfd(0, EFD_CLOEXEC);
  // Started last, because Run reads both descriptors without a lock.
  thread_ = std::thread([this] { Run(); });
}

Responder::~Responder() {
  if (thread_.joinable()) {
    // An eventfd takes 8-byte writes. This one wakes the endless poll in Run, and the join keeps
    // the descriptors open until the thread is done with them.
    const uint64_t one = 1;
    (void)!write(stop_, &one, sizeof one);
    thread_.join();
  }
  if (stop_ >= 0) close(stop_);
  if (fd_ >= 0) close(fd_);
}

void Responder::Run() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
    std::vector<uint8_t> request(2048);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) continue;
    request.resize(static_cast<size_t>(n));
    // Counted before the replies go out, so requests() can run ahead of them.
    ++requests_;
    // reply_ runs on this thread, so state it shares with the test needs synchronization. An empty
    // result sends nothing.
    for (const auto& datagram : reply_(request)) {
      sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
}

}  // namespace addptest
