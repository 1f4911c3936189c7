// burst: how many answers of a large discovery burst the library queues.
//
// N simulated devices (one simulator, one thread) answer one asynchronous
// search (callback kind). The simulator sends the N replies either paced to
// 1 Gbit/s Ethernet line rate or as fast as its socket takes them. For each
// run the program prints the records queued, the records lost, and the time
// from the last answer sent to the last record queued (taken at the
// callback that found it).
//
// Each device answers from an address of its own (127.1.x.y), as real
// devices do, unless --one-source is given. --rmem-cap BYTES caps the
// receive buffer the library asks for (e.g. 212992, Debian's stock
// net.core.rmem_max) without touching the system's setting. --busy-ms MS
// makes the callback's first call take MS milliseconds before it takes any
// record (a caller busy while the burst arrives): the search thread is held
// meanwhile, and what the buffers cannot hold the system drops. Printed
// too: the drops the system counted on the search's sockets, and the last
// error after the stop.
//
// Run it inside a namespace: scripts/netns-run build/bench/burst
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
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

// Shared with the callback, which runs on the library's search thread.
struct Collector {
  ADDPHandle handle = nullptr;
  std::atomic<uint64_t> queued{0};
  std::atomic<int64_t> lastQueuedNs{0};
  std::atomic<uint64_t> callbacks{0};
};
Collector g_collector;

uint32_t g_busyMs = 0;

void ADDP_CALL OnResults(ADDPHandle handle, uint32_t) {
  static ADDPDeviceInfo records[256];  // only the search thread uses it
  if (g_collector.callbacks.fetch_add(1) == 0 && g_busyMs != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(g_busyMs));
  int32_t n;
  bool any = false;
  while ((n = ADDPGetSearchResults(handle, records, 256)) > 0) {
    g_collector.queued.fetch_add(static_cast<uint64_t>(n));
    any = true;
  }
  if (any) g_collector.lastQueuedNs = Clock::now().time_since_epoch().count();
}

struct Result {
  uint32_t devices = 0;
  bool paced = false;
  uint64_t queued = 0;
  uint64_t sent = 0;
  double lastSentToLastQueuedMs = 0;
  double sendMs = 0;  // from the discovery's arrival to the last answer sent
  uint64_t callbacks = 0;
  uint64_t systemDrops = 0;
  std::string lastError;
};

uint32_t g_rmemCap = 0;
bool g_ownSources = true;

bool RunOnce(uint32_t devices, bool paced, Result* out) {
  devsim::SimulatorOptions options;
  options.sourcePerDevice = g_ownSources;
  if (paced) options.paceBitsPerSecond = 1'000'000'000;
  devsim::Simulator simulator(options);
  for (uint32_t i = 0; i < devices; ++i) simulator.AddDevice(devsim::MakeFullDevice(i, devsim::kFactoryPassword));
  std::string why;
  if (!simulator.Start(&why)) {
    std::fprintf(stderr, "burst: simulator: %s\n", why.c_str());
    return false;
  }
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  if (!h) {
    std::fprintf(stderr, "burst: ADDPOpen failed\n");
    return false;
  }
  h->testSeams = std::make_unique<addp::TestSeams>();
  h->testSeams->receiveBufferLimit = g_rmemCap;
  g_collector.handle = h;
  g_collector.queued = 0;
  g_collector.lastQueuedNs = 0;
  g_collector.callbacks = 0;

  const auto start = Clock::now();
  if (ADDPStartAsyncSearchCallback(h, OnResults, 0) != 0) {
    std::fprintf(stderr, "burst: the search did not start\n");
    ADDPClose(h);
    return false;
  }
  // Wait until every reply is sent, then until nothing new is queued for a
  // second (at most 60 s in all), and a second past a busy callback.
  const auto deadline = start + 60s;
  while (simulator.RepliesSent() < devices && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  uint64_t seen = g_collector.queued;
  auto lastChange = Clock::now();
  // A busy callback holds the search thread: wait it out first.
  const auto busyUntil = start + std::chrono::milliseconds(g_busyMs);
  while ((Clock::now() - lastChange < 1s || Clock::now() < busyUntil + 1s) && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    if (g_collector.queued != seen) {
      seen = g_collector.queued;
      lastChange = Clock::now();
    }
  }
  ADDPStopSearch(h);
  out->systemDrops = h->droppedBySystem.load();
  char message[256] = {};
  ADDPGetLastErrorMessage(h, message, sizeof message);
  out->lastError = message;
  ADDPDeviceInfo rest[64];
  for (int32_t n; (n = ADDPGetSearchResults(h, rest, 64)) > 0;) g_collector.queued += static_cast<uint64_t>(n);
  ADDPClose(h);
  simulator.Stop();

  out->devices = devices;
  out->paced = paced;
  out->queued = g_collector.queued;
  out->sent = simulator.RepliesSent();
  out->callbacks = g_collector.callbacks;
  const auto lastSent = simulator.LastReplySent();
  const auto lastQueued = Clock::time_point(Clock::duration(g_collector.lastQueuedNs.load()));
  out->lastSentToLastQueuedMs = std::chrono::duration<double, std::milli>(lastQueued - lastSent).count();
  const auto requests = simulator.Requests();
  const auto burstStart = requests.empty() ? start : requests.front().received;
  out->sendMs = std::chrono::duration<double, std::milli>(lastSent - burstStart).count();
  return true;
}

size_t ReplyBytes() { return devsim::wire::EncodeDeviceReply(devsim::MakeFullDevice(1, "x")).size(); }

long ReadLimit(const char* path) {
  long value = -1;
  if (FILE* f = std::fopen(path, "r")) {
    if (std::fscanf(f, "%ld", &value) != 1) value = -1;
    std::fclose(f);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint32_t> sizes = {100, 1000, 10000};
  int repeat = 3;
  bool paced = true, unpaced = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--devices" && i + 1 < argc) {
      uint32_t n = 0;
      const std::string_view v = argv[++i];
      if (std::from_chars(v.data(), v.data() + v.size(), n).ec != std::errc() || n == 0) return 1;
      sizes = {n};
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--rmem-cap" && i + 1 < argc) {
      g_rmemCap = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--busy-ms" && i + 1 < argc) {
      g_busyMs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--one-source") {
      g_ownSources = false;
    } else if (arg == "--paced") {
      unpaced = false;
    } else if (arg == "--unpaced") {
      paced = false;
    } else {
      std::fprintf(stderr,
                   "usage: burst [--devices N] [--repeat R] [--paced|--unpaced] [--rmem-cap BYTES] [--one-source] "
                   "[--busy-ms MS]\n"
                   "Run it inside a network namespace (scripts/netns-run).\n");
      return 1;
    }
  }
  std::string why;
  if (!RequireIsolatedNetwork(&why)) {
    std::fprintf(stderr, "burst: refusing to run on a network that is not isolated (%s); use scripts/netns-run\n",
                 why.c_str());
    return 1;
  }

  const size_t bytes = ReplyBytes();
  std::printf("reply: %zu bytes of UDP payload, %llu bytes on the wire (1 Gbit/s: %.2f us per reply)\n", bytes,
              static_cast<unsigned long long>(devsim::wire::WireBytes(bytes)),
              devsim::wire::WireBytes(bytes) * 8 / 1000.0);
  std::printf("limits: rmem_default %ld, rmem_max %ld, euid %d, library's cap %u%s, sources: %s\n",
              ReadLimit("/proc/sys/net/core/rmem_default"), ReadLimit("/proc/sys/net/core/rmem_max"),
              static_cast<int>(geteuid()), g_rmemCap, g_rmemCap ? "" : " (none)",
              g_ownSources ? "one per device" : "one for all");
  if (g_busyMs != 0) std::printf("the callback's first call is busy for %u ms\n", g_busyMs);
  std::printf("%8s  %-8s  %8s  %8s  %8s  %10s  %12s  %14s  %9s  %12s\n", "devices", "pacing", "sent", "queued", "lost",
              "send ms", "Mbit/s", "last->queued", "callbacks", "system drops");
  const double bitsPerReply = static_cast<double>(devsim::wire::WireBytes(bytes)) * 8;
  for (uint32_t n : sizes) {
    for (int mode = 0; mode < 2; ++mode) {
      const bool p = mode == 0;
      if ((p && !paced) || (!p && !unpaced)) continue;
      for (int r = 0; r < repeat; ++r) {
        Result result;
        if (!RunOnce(n, p, &result)) return 1;
        const double mbits = result.sendMs > 0 ? result.sent * bitsPerReply / (result.sendMs * 1000) : 0;
        std::printf("%8u  %-8s  %8llu  %8llu  %8lld  %10.1f  %12.0f  %11.1f ms  %9llu  %12llu\n", n,
                    p ? "1Gbit/s" : "none", static_cast<unsigned long long>(result.sent),
                    static_cast<unsigned long long>(result.queued),
                    static_cast<long long>(n) - static_cast<long long>(result.queued), result.sendMs, mbits,
                    result.lastSentToLastQueuedMs, static_cast<unsigned long long>(result.callbacks),
                    static_cast<unsigned long long>(result.systemDrops));
        if (n != result.queued) std::printf("          last error: %s\n", result.lastError.c_str());
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
