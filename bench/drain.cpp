// drain: how fast the search thread moves answers from the kernel's socket
// buffers into the result queue, apart from how much the buffers hold.
//
// N simulated devices (answers from addresses of their own, unpaced) answer
// one asynchronous search (callback kind) whose thread is held, through the
// library's bench hook, once its discovery request has gone out. While it
// is held:
//   1. the devices' answers fill the search's sockets; a raw loop of
//      recvmmsg (64 datagrams a call, no parsing) empties those same
//      sockets and is timed: the floor;
//   2. a second discovery request from the search's own socket fills them
//      again.
// Then the thread is let go, and the time from then to the callback that
// finds N records queued is the library's drain: its waits, reads,
// parsing, packing and queueing. Both are printed in answers per second,
// beside 1 Gbit/s line rate for answers of this size.
//
// With --sources K the answers come instead from K sockets of the bench
// (K source ports on one address), sent straight to the search's port:
// few senders, which the system spreads unevenly over the search's
// sockets. Without --devices and --sources each round measures both cases:
// 20,000 devices from addresses of their own, and 8,000 answers from 64
// source ports.
//
//   scripts/netns-run build/bench/drain [--devices N] [--sources K] [--repeat R]
#include <netinet/in.h>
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
#include "devsim.h"
#include "netguard.h"
#include "devsim_wire.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Run {
  uint32_t devices = 0;
  devsim::Simulator* simulator = nullptr;  // null: the bench's own sources send
  std::vector<int> sources;
  std::vector<std::vector<uint8_t>> replies;
  uint64_t rawRead = 0;
  double rawSeconds = 0;
  Clock::time_point released;
  std::atomic<int64_t> queuedAtNs{0};
  bool filled = true;
};
Run* g_run = nullptr;

// Sends every reply once from the bench's sources, in turn, to the
// search's address and port, then waits a little for the last to land.
bool SendFromSources(addp::platform::Socket searchSocket) {
  uint32_t address = 0;
  uint16_t port = 0;
  if (!addp::platform::UdpLocalEndpoint(searchSocket, &address, &port)) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(port);
  bool all = true;
  for (size_t i = 0; i < g_run->replies.size(); ++i) {
    const auto& reply = g_run->replies[i];
    const int fd = g_run->sources[i % g_run->sources.size()];
    if (sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(reply.size()))
      all = false;
  }
  std::this_thread::sleep_for(100ms);
  return all;
}

// Waits until the simulator has sent `count` replies, then a little longer
// for the last of them to land in the buffers.
bool WaitSent(uint64_t count) {
  const auto limit = Clock::now() + 30s;
  while (g_run->simulator->RepliesSent() < count && Clock::now() < limit) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(100ms);
  return g_run->simulator->RepliesSent() >= count;
}

// Empties the sockets with recvmmsg, 64 datagrams a call, until a pass over
// all of them reads nothing. Returns the datagrams read.
uint64_t RawDrain(const std::vector<addp::platform::Socket>& sockets) {
  constexpr unsigned kBatch = 64;
  static uint8_t buffers[kBatch][addp::kReceiveBufferSize];
  iovec iov[kBatch];
  mmsghdr msgs[kBatch];
  for (unsigned i = 0; i < kBatch; ++i) {
    iov[i] = {buffers[i], sizeof buffers[i]};
    std::memset(&msgs[i], 0, sizeof msgs[i]);
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  uint64_t read = 0;
  for (bool any = true; any;) {
    any = false;
    for (auto s : sockets) {
      int got;
      while ((got = recvmmsg(static_cast<int>(s), msgs, kBatch, MSG_DONTWAIT, nullptr)) > 0) {
        read += static_cast<uint64_t>(got);
        any = true;
      }
    }
  }
  return read;
}

// The bench hook: runs on the search thread, which is held while it runs.
void HoldAndFill(const std::vector<addp::platform::Socket>& sockets, addp::platform::Socket sender) {
  Run& run = *g_run;
  if (run.simulator == nullptr) {
    // The bench's own sources fill the sockets, twice.
    if (!SendFromSources(sender)) run.filled = false;
    const auto start = Clock::now();
    run.rawRead = RawDrain(sockets);
    run.rawSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!SendFromSources(sender)) run.filled = false;
    run.released = Clock::now();
    return;
  }
  if (!WaitSent(run.devices)) run.filled = false;
  const auto start = Clock::now();
  run.rawRead = RawDrain(sockets);
  run.rawSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  addp::Request request;
  request.BuildDiscovery(ADDP_MAGIC_DAZO, addp::kAllDevices);
  uint32_t group;
  const uint8_t g[4] = {224, 0, 5, 128};
  std::memcpy(&group, g, 4);
  addp::platform::UdpSendTo(sender, request.data(), request.size(), group, 2362);
  if (!WaitSent(2ull * run.devices)) run.filled = false;
  run.released = Clock::now();
}

void ADDP_CALL OnResults(ADDPHandle handle, uint32_t) {
  if (g_run->queuedAtNs.load() == 0 && ADDPGetSearchResultCount(handle) >= static_cast<int32_t>(g_run->devices))
    g_run->queuedAtNs.store(Clock::now().time_since_epoch().count());
}

// One measurement: `devices` answers from addresses of their own (the
// simulator), or from `sources` ports of the bench. False on a failure to
// set it up.
bool Measure(uint32_t devices, uint32_t sources, double lineRate) {
  std::string why;
  devsim::SimulatorOptions options;
  options.sourcePerDevice = true;
  devsim::Simulator simulator(options);
  Run run;
  run.devices = devices;
  if (sources == 0) {
    for (uint32_t i = 0; i < devices; ++i) simulator.AddDevice(devsim::MakeFullDevice(i, devsim::kFactoryPassword));
    if (!simulator.Start(&why)) {
      std::fprintf(stderr, "drain: simulator: %s\n", why.c_str());
      return false;
    }
    run.simulator = &simulator;
  } else {
    for (uint32_t i = 0; i < devices; ++i)
      run.replies.push_back(devsim::wire::EncodeDeviceReply(devsim::MakeFullDevice(i, devsim::kFactoryPassword)));
    for (uint32_t i = 0; i < sources; ++i) {
      const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "drain: no source socket\n");
        return false;
      }
      run.sources.push_back(fd);
    }
  }
  g_run = &run;
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  h->testSeams = std::make_unique<addp::TestSeams>();
  h->testSeams->afterRequest = HoldAndFill;
  if (ADDPStartAsyncSearchCallback(h, OnResults, 0) != 0) {
    std::fprintf(stderr, "drain: the search did not start\n");
    return false;
  }
  const auto limit = Clock::now() + 60s;
  while (run.queuedAtNs.load() == 0 && Clock::now() < limit) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(200ms);
  ADDPStopSearch(h);
  const int32_t queued = ADDPGetSearchResultCount(h);
  char message[256] = {};
  ADDPGetLastErrorMessage(h, message, sizeof message);
  ADDPClose(h);
  simulator.Stop();
  for (int fd : run.sources) close(fd);
  g_run = nullptr;
  const double rawRate = run.rawSeconds > 0 ? run.rawRead / run.rawSeconds : 0;
  const auto doneAt = Clock::time_point(Clock::duration(run.queuedAtNs.load()));
  const double libSeconds = std::chrono::duration<double>(doneAt - run.released).count();
  const double libRate = run.queuedAtNs.load() != 0 && libSeconds > 0 ? devices / libSeconds : 0;
  char senders[32];
  if (sources == 0) {
    std::snprintf(senders, sizeof senders, "%u addresses", devices);
  } else {
    std::snprintf(senders, sizeof senders, "%u ports", sources);
  }
  std::printf("%8u  %14s  %10llu  %12.0f  %10d  %12.0f  %12.2f  %12.2f%s\n", devices, senders,
              static_cast<unsigned long long>(run.rawRead), rawRate, queued, libRate,
              rawRate > 0 ? libRate / rawRate : 0, libRate / lineRate,
              run.filled && run.rawRead == devices && queued == static_cast<int32_t>(devices)
                  ? ""
                  : "  (not every answer was held: the figures are not comparable)");
  if (queued != static_cast<int32_t>(devices)) std::printf("          last error: %s\n", message);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t devices = 0;
  uint32_t sources = 0;
  bool chosen = false;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--devices" && i + 1 < argc) {
      devices = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      chosen = true;
    } else if (arg == "--sources" && i + 1 < argc) {
      sources = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      chosen = true;
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: drain [--devices N] [--sources K] [--repeat R]\nRun it inside a network namespace "
                   "(scripts/netns-run).\n");
      return 1;
    }
  }
  std::vector<std::pair<uint32_t, uint32_t>> cases;
  if (chosen) {
    cases.emplace_back(devices != 0 ? devices : (sources != 0 ? 8000 : 20000), sources);
  } else {
    cases = {{20000, 0}, {8000, 64}};
  }
  std::string why;
  if (!RequireIsolatedNetwork(&why)) {
    std::fprintf(stderr, "drain: refusing to run on a network that is not isolated (%s); use scripts/netns-run\n",
                 why.c_str());
    return 1;
  }
  const size_t bytes = devsim::wire::EncodeDeviceReply(devsim::MakeFullDevice(1, "x")).size();
  const double lineRate = 1e9 / (static_cast<double>(devsim::wire::WireBytes(bytes)) * 8);
  std::printf("answers of %zu bytes; 1 Gbit/s line rate: %.0f answers/s\n", bytes, lineRate);
  std::printf("%8s  %14s  %10s  %12s  %10s  %12s  %12s  %12s\n", "answers", "senders", "raw read", "raw /s", "queued",
              "library /s", "library/raw", "library/line");
  for (int r = 0; r < repeat; ++r) {
    for (const auto& [n, k] : cases) {
      if (n == 0 || !Measure(n, k, lineRate)) return 1;
    }
  }
  return 0;
}
