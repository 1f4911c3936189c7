// flooder.h - a host that floods a search with answers, for the benches.
//
// It hears the first discovery request sent to the protocol's group and
// port, and answers it with distinct well-formed answers (23 bytes: a MAC
// of their own and a host name; or, with `longest`, a MAC and four texts of
// 255 bytes, the largest record an answer makes) as fast as it can, from
// one source, with sendmmsg, until it is finished.
#ifndef ADDP_BENCH_FLOODER_H
#define ADDP_BENCH_FLOODER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace bench {

// The short flood answer number n: 23 bytes, a MAC of its own and the host
// name "flood".
inline std::array<uint8_t, 23> FloodAnswer(uint32_t n) {
  // clang-format off
  return {0x44, 0x41, 0x5A, 0x4F, 0x00, 0x02, 0x00, 0x0F,  // magic, discovery reply, payload 15
          1, 6, 0x02, 0x46, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
          static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n),  // MAC
          4, 5, 'f', 'l', 'o', 'o', 'd'};  // host name
  // clang-format on
}

struct Flooder {
  int fd = -1;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sent{0};
  std::thread thread;
  bool longest = false;  // four 255-byte texts in each answer

  bool Start() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(2362);
    ip_mreqn join{};
    join.imr_multiaddr.s_addr = htonl(0xE0000580u);
    join.imr_address.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
      return false;
    }
    thread = std::thread([this] { Run(); });
    return true;
  }
  void Finish() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
  }
  void Run() {
    pollfd p{fd, POLLIN, 0};
    while (!stop && poll(&p, 1, 50) == 0) {
    }
    if (stop) return;
    uint8_t request[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    if (recvfrom(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &len) <= 0) return;
    // Answers of 23 bytes: header, a MAC of their own, a host name; or of
    // 1,044: header, MAC, host name, domain, firmware and product name of
    // 255 bytes each.
    constexpr size_t kBatch = 64;
    constexpr size_t kLongest = 8 + 8 + 4 * (2 + 255);
    static uint8_t answers[kBatch][kLongest];
    const size_t size = longest ? kLongest : 23;
    mmsghdr messages[kBatch]{};
    iovec parts[kBatch];
    for (uint32_t n = 0; !stop;) {
      for (size_t i = 0; i < kBatch; ++i, ++n) {
        const std::array<uint8_t, 23> a = FloodAnswer(n);
        uint8_t* out = answers[i];
        std::memcpy(out, a.data(), 16);
        if (longest) {
          out[6] = static_cast<uint8_t>((kLongest - 8) >> 8);
          out[7] = static_cast<uint8_t>(kLongest - 8);
          size_t at = 16;
          for (uint8_t field : {4, 5, 8, 13}) {  // host name, domain, firmware, product name
            out[at++] = field;
            out[at++] = 255;
            std::memset(out + at, 'a' + field, 255);
            at += 255;
          }
        } else {
          std::memcpy(out, a.data(), a.size());
        }
        parts[i] = {answers[i], size};
        messages[i].msg_hdr.msg_name = &from;
        messages[i].msg_hdr.msg_namelen = len;
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
      }
      const int got = sendmmsg(fd, messages, kBatch, 0);
      if (got > 0) sent += static_cast<uint64_t>(got);
    }
  }
};

}  // namespace bench

#endif  // ADDP_BENCH_FLOODER_H
