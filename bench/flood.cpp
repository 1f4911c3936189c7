// flood: how long ADDPStopSearch takes while a host floods the search's
// port with well-formed answers, and how large the queue grows.
//
// A flooder thread (flooder.h) hears the search's discovery request and
// answers it with distinct well-formed answers as fast as it can, from one
// source, until the end of the run. The search (event kind; nobody takes the records) runs for
// FLOOD_MS under the flood, then is stopped while the flood goes on. Printed
// per run: answers sent, the time ADDPStopSearch took, the records queued
// and the answers dropped past the queue's caps, and the process's resident
// memory before the search (idle, the handle open) and after the stop.
// Each run floods twice: with short answers (23 bytes, a typical flood),
// then with the largest (four 255-byte texts), the worst case of memory.
//
//   scripts/netns-run build/bench/flood [RUNS] [FLOOD_MS]
#include <sys/eventfd.h>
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
#include "flooder.h"
#include "netguard.h"

namespace {

using Clock = std::chrono::steady_clock;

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
  std::printf("%4s  %7s  %10s  %10s  %9s  %10s  %12s  %12s  %9s\n", "run", "texts", "sent", "stop ms", "queued",
              "dropped", "idle RSS MB", "after RSS MB", "growth MB");
  for (int r = 1; r <= 2 * runs; ++r) {
    bench::Flooder flooder;
    flooder.longest = r % 2 == 0;
    if (!flooder.Start()) {
      std::fprintf(stderr, "flood: the flooder cannot listen\n");
      return 1;
    }
    const int event = eventfd(0, EFD_CLOEXEC);
    ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
    const long idle = ResidentKb();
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
    std::printf("%4d  %7s  %10llu  %10.2f  %9d  %10llu  %12.1f  %12.1f  %9.1f\n", (r + 1) / 2,
                flooder.longest ? "4 x 255" : "short", static_cast<unsigned long long>(sent), stopMs, queued,
                static_cast<unsigned long long>(dropped), idle / 1024.0, rss / 1024.0, (rss - idle) / 1024.0);
    std::fflush(stdout);
  }
  return 0;
}
