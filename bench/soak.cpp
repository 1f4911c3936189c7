// soak: many cycles of open, asynchronous search, commands, stop and close
// against simulated devices, for the sanitizer builds (ThreadSanitizer for
// races, AddressSanitizer's LeakSanitizer for leaks). A cycle that does not
// end within its time limit counts as a hang.
//
// In every cycle a second handle searches beside the first and must find
// each device exactly once (two searches that shared sockets would take
// each other's answers); every fifth cycle a flooder (flooder.h) answers
// the first search's request as fast as it can, and both searches are
// stopped while the flood goes on.
//
//   scripts/netns-run build-tsan/bench/soak [CYCLES]
//   scripts/netns-run build/bench/soak --corpus DIR
//
// --corpus writes the fuzzer's seed inputs for the reply parser instead: the
// simulator's real answers (the burst's devices, the demo devices' kinds,
// every spoiled form, command replies) and the flood's datagrams, each as
// the fuzzer's selector byte followed by the datagram.
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "addp.h"
#include "devsim.h"
#include "flooder.h"
#include "netguard.h"
#include "devsim_wire.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::atomic<uint64_t> g_callbacks{0};

void ADDP_CALL OnResults(ADDPHandle handle, uint32_t) {
  ADDPDeviceInfo records[8];
  g_callbacks.fetch_add(1, std::memory_order_relaxed);
  while (ADDPGetSearchResults(handle, records, 8) > 0) {
  }
}

// Closes the handle from inside the callback, then tells the main thread,
// which must not touch the handle while a close of it may be running.
std::atomic<bool> g_closedInside{false};
void ADDP_CALL CloseInside(ADDPHandle handle, uint32_t) {
  ADDPClose(handle);
  g_closedInside.store(true);
}

int WriteCorpus(const std::string& dir) {
  int n = 0;
  auto put = [&](uint8_t selector, const std::vector<uint8_t>& datagram) {
    std::ofstream out(dir + "/seed-" + std::to_string(n++), std::ios::binary);
    out.put(static_cast<char>(selector));
    out.write(reinterpret_cast<const char*>(datagram.data()), static_cast<std::streamsize>(datagram.size()));
  };
  // The burst's answers and the latency bench's device.
  for (uint32_t i : {0u, 1u, 2u, 255u, 9999u, 65535u})
    put(0, devsim::wire::EncodeDeviceReply(devsim::MakeFullDevice(i, "mxqe")));
  // A device of every hardware type, with and without product data.
  for (uint8_t type = 0; type <= 17; ++type) {
    devsim::DeviceConfig d;
    d.mac = {0x00, 0x40, 0x9D, 0x00, 0x00, type};
    d.hardwareType = type;
    d.hostName = "dev";
    d.ipAddress = 0x0100000Au;
    put(0, devsim::wire::EncodeDeviceReply(d));
    d.wideNumbers = true;
    d.productName = "Dazo One SP";
    put(0, devsim::wire::EncodeDeviceReply(d));
  }
  // Every spoiled form.
  for (auto how : {devsim::Malformed::WrongMagic, devsim::Malformed::WrongOperation, devsim::Malformed::BadFieldLength,
                   devsim::Malformed::Truncated, devsim::Malformed::NoMacField}) {
    auto datagram = devsim::wire::EncodeDeviceReply(devsim::MakeFullDevice(3, "mxqe"));
    devsim::wire::Spoil(datagram, how);
    put(0, datagram);
  }
  // Command replies (operations 4, 6, 8: selectors 1, 2, 3).
  const devsim::Mac mac = devsim::MakeFullDevice(1, "x").mac;
  for (uint16_t op : {4, 6, 8}) {
    devsim::wire::CommandResult ok;
    ok.message = "Operation successful";
    put(static_cast<uint8_t>(op / 2 - 1),
        devsim::wire::EncodeCommandReply(op, mac, ok, devsim::Malformed::None, false));
    devsim::wire::CommandResult refused;
    refused.result = 1;
    refused.errorCode = 5;
    refused.message = "Invalid password";
    put(static_cast<uint8_t>(op / 2 - 1),
        devsim::wire::EncodeCommandReply(op, mac, refused, devsim::Malformed::None, true));
  }
  // The flood's answers: a MAC and a host name each.
  for (uint32_t k : {0u, 1u, 0x00ABCDEFu}) {
    const std::array<uint8_t, 23> a = bench::FloodAnswer(k);
    const std::vector<uint8_t> d(a.begin(), a.end());
    put(0, d);
  }
  std::printf("soak: %d seeds written to %s\n", n, dir.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--corpus") == 0) return WriteCorpus(argv[2]);
  const long cycles = argc > 1 ? std::atol(argv[1]) : 10000;
  if (cycles <= 0) {
    std::fprintf(stderr, "usage: soak [CYCLES] | soak --corpus DIR\nRun it inside a network namespace.\n");
    return 1;
  }
  std::string why;
  if (!RequireIsolatedNetwork(&why)) {
    std::fprintf(stderr, "soak: refusing to run on a network that is not isolated (%s); use scripts/netns-run\n",
                 why.c_str());
    return 1;
  }
  devsim::Simulator simulator;
  for (uint32_t i = 0; i < 8; ++i) simulator.AddDevice(devsim::MakeFullDevice(i, devsim::kFactoryPassword));
  auto silent = devsim::MakeFullDevice(100, devsim::kFactoryPassword);
  silent.noCommandReply = true;
  simulator.AddDevice(silent);
  if (!simulator.Start(&why)) {
    std::fprintf(stderr, "soak: simulator: %s\n", why.c_str());
    return 1;
  }
  MacAddress device, quiet;
  std::memcpy(device.bytes, devsim::MakeFullDevice(1, "").mac.data(), 6);
  std::memcpy(quiet.bytes, silent.mac.data(), 6);

  constexpr int kDevices = 9;  // every simulated device answers a search
  long failures = 0, hangs = 0, mixed = 0;
  double longestMs = 0;
  const auto begin = Clock::now();
  for (long c = 0; c < cycles; ++c) {
    const auto start = Clock::now();
    ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
    if (h == nullptr) {
      ++failures;
      continue;
    }
    const bool flood = c % 5 == 2;
    bench::Flooder flooder;
    if (flood && !flooder.Start()) ++failures;
    // The second search, beside the first, from the start.
    ADDPHandle beside = ADDPOpen(ADDP_MAGIC_DAZO);
    const int besideEvent = eventfd(0, EFD_CLOEXEC);
    if (beside == nullptr || ADDPStartAsyncSearchEvent(beside, besideEvent) != 0) ++failures;
    // The three kinds in turn, and every tenth cycle a close from inside
    // the callback.
    int rc;
    int event = -1;
    if (c % 10 == 9) {
      g_closedInside.store(false);
      rc = ADDPStartAsyncSearchCallback(h, CloseInside, 0);
    } else if (c % 3 == 1) {
      event = eventfd(0, EFD_CLOEXEC);
      rc = ADDPStartAsyncSearchEvent(h, event);
    } else {
      rc = ADDPStartAsyncSearchCallback(h, OnResults, 0);
    }
    if (rc != 0) ++failures;
    if (c % 10 == 9) {
      // The handle closes itself at its first notification.
      const auto limit = Clock::now() + 5s;
      while (!g_closedInside.load() && Clock::now() < limit) std::this_thread::sleep_for(1ms);
      if (!g_closedInside.load()) {
        ++hangs;
        ADDPClose(h);
      } else if (ADDPGetLastError(h) != -1) {
        ++failures;  // the handle must be invalid once the close returned
      }
    } else if (flood) {
      // Both searches are stopped while the flood goes on.
      const auto limit = Clock::now() + 5s;
      while (flooder.sent < 20000 && Clock::now() < limit) std::this_thread::sleep_for(1ms);
      if (flooder.sent < 20000) ++failures;
      ADDPStopSearch(h);
      ADDPStopSearch(beside);
      ADDPClose(h);
    } else {
      ADDPDeviceInfo info;
      if (ADDPGetDeviceInfo(h, &device, &info) != 0) ++failures;
      if (c % 50 == 0 && ADDPSetDHCP(h, &quiet, 1, devsim::kFactoryPassword) != -2) ++failures;
      if (c % 7 == 0 && ADDPRebootDevice(h, &device, "wrong") != 1) ++failures;
      ADDPStopSearch(h);
      ADDPClose(h);
    }
    if (!flood) {
      // The second search found every device once, and nothing of the
      // first search's.
      const auto limit = Clock::now() + 3s;
      while (ADDPGetSearchResultCount(beside) < kDevices && Clock::now() < limit) std::this_thread::sleep_for(1ms);
      ADDPStopSearch(beside);
      ADDPDeviceInfo found[kDevices + 4];
      const int n = ADDPGetSearchResults(beside, found, kDevices + 4);
      std::set<std::string> macs;
      for (int i = 0; i < n; ++i) macs.insert(std::string(reinterpret_cast<const char*>(found[i].macAddress), 6));
      if (n != kDevices || macs.size() != static_cast<size_t>(kDevices)) ++mixed;
    }
    ADDPClose(beside);
    flooder.Finish();
    if (besideEvent >= 0) close(besideEvent);
    if (event >= 0) close(event);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    longestMs = std::max(longestMs, ms);
    if (ms > 10000) ++hangs;
    if ((c + 1) % 1000 == 0) {
      std::printf("soak: %ld cycles, %ld failures, %ld searches that mixed, %ld hangs, longest cycle %.1f ms\n", c + 1,
                  failures, mixed, hangs, longestMs);
      std::fflush(stdout);
    }
  }
  simulator.Stop();
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  std::printf(
      "soak: done: %ld cycles in %.0f s, %ld failures, %ld searches that mixed, %ld hangs, longest cycle %.1f ms, "
      "%llu callbacks\n",
      cycles, seconds, failures, mixed, hangs, longestMs, static_cast<unsigned long long>(g_callbacks.load()));
  return failures == 0 && mixed == 0 && hangs == 0 ? 0 : 1;
}
