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
//   scripts/netns-run build/bench/drain [--devices N] [--repeat R]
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
#include "wire.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Run {
  uint32_t devices = 0;
  devsim::Simulator* simulator = nullptr;
  uint64_t rawRead = 0;
  double rawSeconds = 0;
  Clock::time_point released;
  std::atomic<int64_t> queuedAtNs{0};
  bool filled = true;
};
Run* g_run = nullptr;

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

}  // namespace

int main(int argc, char** argv) {
  uint32_t devices = 20000;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--devices" && i + 1 < argc) {
      devices = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: drain [--devices N] [--repeat R]\nRun it inside a network namespace (scripts/netns-run).\n");
      return 1;
    }
  }
  if (devices == 0) return 1;
  std::string why;
  if (!RequireIsolatedNetwork(&why)) {
    std::fprintf(stderr, "drain: refusing to run on a network that is not isolated (%s); use scripts/netns-run\n",
                 why.c_str());
    return 1;
  }
  const size_t bytes = devsim::wire::EncodeDeviceReply(devsim::MakeFullDevice(1, "x")).size();
  const double lineRate = 1e9 / (static_cast<double>(devsim::wire::WireBytes(bytes)) * 8);
  std::printf("answers of %zu bytes; 1 Gbit/s line rate: %.0f answers/s\n", bytes, lineRate);
  std::printf("%8s  %10s  %12s  %10s  %12s  %12s  %12s\n", "devices", "raw read", "raw /s", "queued", "library /s",
              "library/raw", "library/line");
  for (int r = 0; r < repeat; ++r) {
    devsim::SimulatorOptions options;
    options.sourcePerDevice = true;
    devsim::Simulator simulator(options);
    for (uint32_t i = 0; i < devices; ++i) simulator.AddDevice(devsim::MakeFullDevice(i, devsim::kFactoryPassword));
    if (!simulator.Start(&why)) {
      std::fprintf(stderr, "drain: simulator: %s\n", why.c_str());
      return 1;
    }
    Run run;
    run.devices = devices;
    run.simulator = &simulator;
    g_run = &run;
    ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
    h->afterRequestForBench = HoldAndFill;
    if (ADDPStartAsyncSearchCallback(h, OnResults, 0) != 0) {
      std::fprintf(stderr, "drain: the search did not start\n");
      return 1;
    }
    const auto limit = Clock::now() + 60s;
    while (run.queuedAtNs.load() == 0 && Clock::now() < limit) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(200ms);
    ADDPStopSearch(h);
    const int32_t queued = ADDPGetSearchResultCount(h);
    ADDPClose(h);
    simulator.Stop();
    g_run = nullptr;
    const double rawRate = run.rawSeconds > 0 ? run.rawRead / run.rawSeconds : 0;
    const auto doneAt = Clock::time_point(Clock::duration(run.queuedAtNs.load()));
    const double libSeconds = std::chrono::duration<double>(doneAt - run.released).count();
    const double libRate = run.queuedAtNs.load() != 0 && libSeconds > 0 ? devices / libSeconds : 0;
    std::printf("%8u  %10llu  %12.0f  %10d  %12.0f  %12.2f  %12.2f%s\n", devices,
                static_cast<unsigned long long>(run.rawRead), rawRate, queued, libRate,
                rawRate > 0 ? libRate / rawRate : 0, libRate / lineRate,
                run.filled && run.rawRead == devices && queued == static_cast<int32_t>(devices)
                    ? ""
                    : "  (not every answer was held: the figures are not comparable)");
    std::fflush(stdout);
  }
  return 0;
}
