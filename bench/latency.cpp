// latency: the time of one ADDPGetDeviceInfo against a raw UDP round trip
// on the same path (loopback of the bench namespace, one simulated device).
//
//   library     ADDPGetDeviceInfo (interfaces listed, socket opened, the
//               discovery for the MAC sent, the reply read and parsed)
//   raw, fresh  a new socket per exchange, bound and set up as the library
//               does, the same request sent and the reply received
//   raw, kept   one socket for every exchange: the floor of the path
//
// Run it inside a namespace: scripts/netns-run build/bench/latency
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "addp.h"
#include "devsim.h"
#include "netguard.h"
#include "devsim_wire.h"

namespace {

using Clock = std::chrono::steady_clock;

int OpenClientSocket() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  in_addr interface {};
  interface.s_addr = htonl(INADDR_LOOPBACK);
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
  const unsigned char ttl = 64;
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  return fd;
}

bool RawExchange(int fd, const std::vector<uint8_t>& request) {
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(devsim::wire::kPort);
  inet_pton(AF_INET, devsim::wire::kGroup, &group.sin_addr);
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group) < 0)
    return false;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 200) != 1) return false;
  uint8_t buffer[1456];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  return n > 0 && devsim::wire::ParseReply(std::span(buffer, static_cast<size_t>(n))).has_value();
}

struct Stats {
  double median = 0, p99 = 0, mean = 0, max = 0;
  size_t failures = 0;
};

Stats Measure(int iterations, const std::function<bool()>& exchange) {
  for (int i = 0; i < 50; ++i) exchange();  // warm up
  std::vector<double> us;
  us.reserve(static_cast<size_t>(iterations));
  Stats s;
  for (int i = 0; i < iterations; ++i) {
    const auto t0 = Clock::now();
    const bool ok = exchange();
    const auto t1 = Clock::now();
    if (!ok) {
      ++s.failures;
      continue;
    }
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  if (us.empty()) return s;
  std::sort(us.begin(), us.end());
  s.median = us[us.size() / 2];
  s.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  s.max = us.back();
  for (double v : us) s.mean += v;
  s.mean /= static_cast<double>(us.size());
  return s;
}

void Print(const char* name, const Stats& s) {
  std::printf("%-14s  %10.1f  %10.1f  %10.1f  %10.1f  %8zu\n", name, s.median, s.p99, s.mean, s.max, s.failures);
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::atoi(argv[1]) : 5000;
  if (iterations <= 0) {
    std::fprintf(stderr, "usage: latency [ITERATIONS]\nRun it inside a network namespace (scripts/netns-run).\n");
    return 1;
  }
  std::string why;
  if (!RequireIsolatedNetwork(&why)) {
    std::fprintf(stderr, "latency: refusing to run on a network that is not isolated (%s); use scripts/netns-run\n",
                 why.c_str());
    return 1;
  }
  devsim::Simulator simulator;
  const devsim::DeviceConfig device = devsim::MakeFullDevice(1, devsim::kFactoryPassword);
  simulator.AddDevice(device);
  if (!simulator.Start(&why)) {
    std::fprintf(stderr, "latency: simulator: %s\n", why.c_str());
    return 1;
  }
  simulator.ClearRequests();

  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  MacAddress mac;
  std::memcpy(mac.bytes, device.mac.data(), 6);
  ADDPDeviceInfo info;
  const auto request = devsim::wire::EncodeDiscovery(device.mac);

  std::printf("%d exchanges each, microseconds\n", iterations);
  std::printf("%-14s  %10s  %10s  %10s  %10s  %8s\n", "path", "median", "p99", "mean", "max", "failed");
  Print("library", Measure(iterations, [&] { return ADDPGetDeviceInfo(h, &mac, &info) == 0; }));
  Print("raw, fresh", Measure(iterations, [&] {
          const int fd = OpenClientSocket();
          const bool ok = RawExchange(fd, request);
          close(fd);
          return ok;
        }));
  const int kept = OpenClientSocket();
  Print("raw, kept", Measure(iterations, [&] { return RawExchange(kept, request); }));
  close(kept);
  ADDPClose(h);
  simulator.Stop();
  return 0;
}
