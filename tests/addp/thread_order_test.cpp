// Calls on one handle from several threads at once, in every order that
// addp.h allows: commands beside commands and beside a search, readers of
// the last error beside them, stops and closes beside each other and
// beside a search. Each case's threads start together and run a few
// rounds; the thread sanitizer build reports any race among them, and
// every build checks what the calls return and that every handle is gone
// at the end.
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "context.h"
#include "net_support.h"

namespace {

using addptest::SimpleDevice;
using addptest::ToMac;
using addptest::WaitFor;

// What the threads of a case share.
struct Shared {
  ADDPHandle h = nullptr;
  MacAddress device{};
  // The texts the last error may hold in these cases.
  std::set<std::string> texts;
  std::atomic<int> startsThatWon{0};
  std::atomic<bool> done{false};  // set once the threads but the readers are done
  std::atomic<int> badResults{0};
  std::atomic<int> foreignTexts{0};
};

using Body = std::function<void(Shared&)>;

void Commands(Shared& s) {
  for (int i = 0; i < 5; ++i) {
    ADDPDeviceInfo info;
    if (ADDPGetDeviceInfo(s.h, &s.device, &info) != 0) ++s.badResults;
    if (ADDPSetDHCP(s.h, &s.device, 1, "dbps") != 0) ++s.badResults;
  }
}

void Reboots(Shared& s) {
  for (int i = 0; i < 5; ++i) {
    if (ADDPRebootDevice(s.h, &s.device, "dbps") != 0) ++s.badResults;
  }
}

// Reads the last error until the others are done: every text read is one
// that a call recorded whole.
void LastErrorReader(Shared& s) {
  while (!s.done.load()) {
    char text[256];
    if (ADDPGetLastErrorMessage(s.h, text, sizeof text) != 0) return;  // closed meanwhile
    ADDPGetLastError(s.h);
    if (s.texts.count(text) == 0) ++s.foreignTexts;
  }
}

void Stop(Shared& s) { ADDPStopSearch(s.h); }
void Close(Shared& s) { ADDPClose(s.h); }
void Results(Shared& s) {
  for (int i = 0; i < 50; ++i) {
    ADDPDeviceInfo records[4];
    if (ADDPGetSearchResults(s.h, records, 4) < 0 || ADDPGetSearchResultCount(s.h) < 0) return;  // closed
  }
}

void ADDP_CALL Ignore(ADDPHandle, uint32_t) {}

void StartCallback(Shared& s) {
  if (ADDPStartAsyncSearchCallback(s.h, Ignore, 0) == 0) ++s.startsThatWon;
}

void StartSync(Shared& s) {
  const int32_t found = ADDPStartSyncSearchEx(s.h, 100, 2000);
  if (found == 0 || found == 1) {
    ++s.startsThatWon;
  } else if (found != -1) {
    ++s.badResults;
  }
}

// A synchronous search that another thread's close ends: it returns what it
// found by then.
void SyncSearchUntilClosed(Shared& s) {
  const int32_t found = ADDPStartSyncSearchEx(s.h, ADDP_INFINITE, 60000);
  if (found != 0 && found != 1) ++s.badResults;
}

// The same, started beside the close: it may also find the handle closed
// or closing (-1).
void SyncSearchBesideClose(Shared& s) {
  const int32_t found = ADDPStartSyncSearchEx(s.h, ADDP_INFINITE, 60000);
  if (found < -1 || found > 1) ++s.badResults;
}

void CloseSoon(Shared& s) {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ADDPClose(s.h);
}

struct OrderCase {
  const char* name;
  bool asyncSearchFirst;      // an asynchronous search runs when the threads start
  std::vector<Body> threads;  // started together
  std::vector<Body> readers;  // run until the threads are done
  bool closes;                // one of the threads closes the handle
  int startsThatWin;          // -1: not counted
};

std::vector<OrderCase> Cases() {
  return {
      {"TwoThreadsOfCommands", false, {Commands, Reboots}, {}, false, -1},
      {"LastErrorReadBesideCommands", false, {Commands, Reboots}, {LastErrorReader, LastErrorReader}, false, -1},
      {"CommandsBesideASearchAndItsStop", true, {Commands, Stop}, {LastErrorReader}, false, -1},
      {"StopBesideClose", true, {Stop, Close}, {}, true, -1},
      {"TwoStops", true, {Stop, Stop}, {}, false, -1},
      {"TwoStopsAndAClose", true, {Stop, Stop, Close}, {}, true, -1},
      {"ResultsBesideAStop", true, {Results, Results, Stop}, {}, false, -1},
      {"TwoAsyncStartsOneWins", false, {StartCallback, StartCallback}, {}, false, 1},
      {"AsyncAndSyncStartsOneWins", false, {StartCallback, StartSync}, {}, false, -1},
      {"CloseEndsASyncSearchOnAnotherThread", false, {SyncSearchUntilClosed, CloseSoon}, {}, true, -1},
      // A start that meets the close either runs and is stopped by it, or
      // fails; the close never leaves a search running.
      {"AsyncStartBesideClose", false, {StartCallback, Close}, {}, true, -1},
      {"SyncStartBesideClose", false, {SyncSearchBesideClose, Close}, {}, true, -1},
  };
}

class ThreadOrders : public addptest::SimulatorTest {};

TEST_F(ThreadOrders, EveryAllowedOverlapOnOneHandle) {
  devsim::DeviceConfig config = SimpleDevice(1);
  config.rebootSilence = std::chrono::milliseconds(0);
  sim.AddDevice(config);
  const MacAddress device = ToMac(config.mac);
  std::set<std::string> texts = {"Operation succeeded", "Operation timed out"};
  {
    addptest::TestHandle h;
    ASSERT_EQ(ADDPSetDHCP(h, &device, 1, "dbps"), 0);
    texts.insert(h.Message());  // the device's text
  }
  for (const OrderCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 3; ++round) {
      const int contexts = addp::OpenContextCountForTesting();
      Shared s;
      s.h = ADDPOpen(ADDP_MAGIC_DAZO);
      ASSERT_NE(s.h, nullptr);
      s.device = device;
      s.texts = texts;
      if (c.asyncSearchFirst) {
        ASSERT_EQ(ADDPStartAsyncSearchCallback(s.h, Ignore, 0), 0);
        WaitFor([&] { return ADDPGetSearchResultCount(s.h) > 0; }, 2000);
      }
      std::atomic<bool> go{false};
      std::vector<std::thread> threads, readers;
      for (const Body& body : c.readers) {
        readers.emplace_back([&s, &go, body] {
          while (!go.load()) std::this_thread::yield();
          body(s);
        });
      }
      for (const Body& body : c.threads) {
        threads.emplace_back([&s, &go, body] {
          while (!go.load()) std::this_thread::yield();
          body(s);
        });
      }
      go.store(true);
      for (std::thread& t : threads) t.join();
      s.done.store(true);
      for (std::thread& t : readers) t.join();
      if (!c.closes) {
        ADDPStopSearch(s.h);
        EXPECT_EQ(ADDPClose(s.h), 0);
      }
      EXPECT_EQ(s.badResults.load(), 0);
      EXPECT_EQ(s.foreignTexts.load(), 0);
      if (c.startsThatWin >= 0) {
        EXPECT_EQ(s.startsThatWon.load(), c.startsThatWin);
      }
      EXPECT_EQ(addp::OpenContextCountForTesting(), contexts);
    }
  }
}

}  // namespace
