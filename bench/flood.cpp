// flood: how long ADDPStopSearch takes while a host floods the search's
// port with well-formed answers, and how large the queue grows.
//
// A flooder thread hears the search's discovery request and answers it with
// distinct well-formed answers as fast as it can, from one source, until the
// end of the run. The search (event kind; nobody takes the records) runs for
// FLOOD_MS under the flood, then is stopped while the flood goes on. Printed
// per run: answers sent, the time ADDPStopSearch took, the records queued
// and the answers dropped past the queue's cap, and the process's resident
// memory after the stop.
//
//   scripts/netns-run build/bench/flood [RUNS] [FLOOD_MS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "addp.h"
#include "context.h"
#include "netguard.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

long ResidentKb() {
  long kb = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
    }
    std::fclose(f);
  }
  return kb;
}

struct Flooder {
  int fd = -1;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sent{0};
  std::thread thread;

  bool Start() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(2362);
    ip_mreqn join{};
    join.imr_multiaddr.s_addr = Ip(224, 0, 5, 128);
    join.imr_address.s_addr = Ip(127, 0, 0, 1);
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
    // Answers of 23 bytes: header, a MAC of their own, a host name.
    constexpr size_t kBatch = 64;
    uint8_t answers[kBatch][23];
    mmsghdr messages[kBatch]{};
    iovec parts[kBatch];
    for (uint32_t n = 0; !stop;) {
      for (size_t i = 0; i < kBatch; ++i, ++n) {
        const uint8_t a[23] = {0x44, 0x41, 0x5A, 0x4F, 0x00, 0x02, 0x00, 0x0F, 1, 6, 0x02, 0x46,
                               static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 4, 5, 'f', 'l', 'o', 'o', 'd'};
        std::memcpy(answers[i], a, sizeof a);
        parts[i] = {answers[i], sizeof answers[i]};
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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int floodMs = argc > 2 ? std::atoi(argv[2]) : 2000;
  if (runs <= 0 || floodMs <= 0) {
    std::fprintf(stderr, "usage: flood [RUNS] [FLOOD_MS]\nRun it inside a network namespace (scripts/netns-run).\n");
    return 1;
  }
  std::string why;
  if (!RequireIsolatedNetwork(&why)) {
    std::fprintf(stderr, "flood: refusing to run on a network that is not isolated (%s); use scripts/netns-run\n",
                 why.c_str());
    return 1;
  }
  std::printf("queue cap %u records; %d ms of flood before each stop\n", ADDP_RESULT_QUEUE_CAP, floodMs);
  std::printf("%4s  %10s  %10s  %9s  %10s  %9s\n", "run", "sent", "stop ms", "queued", "dropped", "RSS MB");
  for (int r = 1; r <= runs; ++r) {
    Flooder flooder;
    if (!flooder.Start()) {
      std::fprintf(stderr, "flood: the flooder cannot listen\n");
      return 1;
    }
    const int event = eventfd(0, EFD_CLOEXEC);
    ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
    if (h == nullptr || ADDPStartAsyncSearchEvent(h, event) != 0) {
      std::fprintf(stderr, "flood: the search did not start\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(floodMs));
    const auto start = Clock::now();
    ADDPStopSearch(h);
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const uint64_t sent = flooder.sent;
    const int queued = ADDPGetSearchResultCount(h);
    const uint64_t dropped = h->droppedPastCap.load();
    const long rss = ResidentKb();
    flooder.Finish();
    ADDPClose(h);
    close(event);
    std::printf("%4d  %10llu  %10.2f  %9d  %10llu  %9.0f\n", r, static_cast<unsigned long long>(sent), stopMs, queued,
                static_cast<unsigned long long>(dropped), rss / 1024.0);
    std::fflush(stdout);
  }
  return 0;
}
