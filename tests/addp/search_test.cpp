// Searching: the synchronous search, the three asynchronous kinds, stopping
// and closing while a search runs. Runs in a private network namespace
// with a simulator of devices.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

#include "addp_window.h"
#include "context.h"
#include "net_support.h"
#include "platform/sync.h"

namespace {

using addptest::ElapsedMs;
using addptest::Ip;
using addptest::SimpleDevice;
using addptest::TestHandle;
using addptest::WaitFor;
using Clock = std::chrono::steady_clock;

class SyncSearch : public addptest::SimulatorTest {};

// Which of the two limits ends a synchronous search: the idle time after
// the last answer, or the total time. ADDP_INFINITE switches one off.
struct EndCase {
  const char* name;
  int devices;
  uint32_t idleMs, totalMs;
  long atLeastMs, underMs;  // how long the search lasted
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class SyncSearchEnd : public addptest::SimulatorTest, public testing::WithParamInterface<EndCase> {};

TEST_P(SyncSearchEnd, ByTheRightLimit) {
  const EndCase& c = GetParam();
  for (int i = 1; i <= c.devices; ++i) sim.AddDevice(SimpleDevice(i));
  TestHandle h;
  const auto start = Clock::now();
  EXPECT_EQ(ADDPStartSyncSearchEx(h, c.idleMs, c.totalMs), c.devices);
  const long ms = ElapsedMs(start);
  EXPECT_GE(ms, c.atLeastMs);
  EXPECT_LT(ms, c.underMs);
  EXPECT_EQ(ADDPGetSearchResultCount(h), c.devices);
  EXPECT_EQ(ADDPGetLastError(h), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Limits, SyncSearchEnd, testing::Values(
    EndCase{"IdleTimeAfterTheLastAnswer", 2, 300, 5000, 0, 3000},  // well before the total
    EndCase{"TotalTimeWithoutDevices", 0, 300, 800, 790, 60000},
    EndCase{"IdleTimeWhenTheTotalIsInfinite", 1, 300, ADDP_INFINITE, 0, 60000},
    EndCase{"TotalTimeWhenTheIdleTimeIsInfinite", 1, ADDP_INFINITE, 700, 690, 60000}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SyncSearch, QueuesEachDeviceOnce) {
  for (uint8_t i = 1; i <= 3; ++i) {
    auto d = SimpleDevice(i);
    d.duplicateReplies = 2;
    sim.AddDevice(d);
  }
  TestHandle h;
  EXPECT_EQ(ADDPStartSyncSearchEx(h, 300, 3000), 3);
  ADDPDeviceInfo info[4];
  ASSERT_EQ(ADDPGetSearchResults(h, info, 4), 3);
  std::set<uint8_t> seen;
  for (int i = 0; i < 3; ++i) seen.insert(info[i].macAddress[5]);
  EXPECT_EQ(seen, (std::set<uint8_t>{1, 2, 3}));
}

TEST_F(SyncSearch, BadDatagramsAreDropped) {
  const devsim::Malformed kinds[] = {devsim::Malformed::WrongMagic, devsim::Malformed::WrongOperation,
                                     devsim::Malformed::BadFieldLength, devsim::Malformed::Truncated,
                                     devsim::Malformed::NoMacField};
  uint8_t index = 10;
  for (devsim::Malformed kind : kinds) {
    auto d = SimpleDevice(index++);
    d.malformed = kind;
    sim.AddDevice(d);
  }
  sim.AddDevice(SimpleDevice(1));
  TestHandle h;
  ADDPStartSyncSearchEx(h, 300, 1500);
  // A truncated reply still carries the fields before the cut, the MAC among
  // them, so that device may be listed; every other spoilt reply is dropped.
  ADDPDeviceInfo info[8];
  const int n = ADDPGetSearchResults(h, info, 8);
  std::set<uint8_t> seen;
  for (int i = 0; i < n; ++i) seen.insert(info[i].macAddress[5]);
  EXPECT_TRUE(seen.count(1));
  for (uint8_t bad : {10, 11, 12, 14}) EXPECT_FALSE(seen.count(bad)) << int(bad);
}

TEST_F(SyncSearch, ArgumentsAreChecked) {
  TestHandle h;
  ADDPHandle closed = ADDPOpen(ADDP_MAGIC_DAZO);
  ADDPClose(closed);
  struct Case {
    ADDPHandle handle;
    uint32_t idle, total;
  };
  for (const Case& c : {Case{h, 0, 1000}, Case{h, 1000, 0}, Case{h, ADDP_INFINITE, ADDP_INFINITE},
                        Case{closed, 300, 1000}, Case{nullptr, 300, 1000}}) {
    EXPECT_EQ(ADDPStartSyncSearchEx(c.handle, c.idle, c.total), -1) << c.idle << " " << c.total;
  }
  EXPECT_EQ(ADDPStartSyncSearch(closed), -1);
  EXPECT_EQ(sim.RequestCount(1), 0u);
}

TEST_F(SyncSearch, RecordCarriesWhatTheDeviceSent) {
  const devsim::DeviceConfig d = devsim::MakeFullDevice(3, "pw");
  sim.AddDevice(d);
  TestHandle h;
  ASSERT_EQ(ADDPStartSyncSearchEx(h, 300, 3000), 1);
  ADDPDeviceInfo info;
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(ADDPGetSearchResults(h, &info, 1), 1);
  EXPECT_EQ(info.size, 1144u);
  EXPECT_EQ(info.version, 256u);
  EXPECT_EQ(info.vendorId, ADDP_MAGIC_DAZO);
  EXPECT_EQ(info.extensionSize, 64u);
  EXPECT_EQ(info.interfaceAddress, Ip(127, 0, 0, 1));
  EXPECT_EQ(info.presentFields, 0xFFFFu);
  EXPECT_EQ(info.extensionFields, 0x3Fu);
  EXPECT_EQ(0, std::memcmp(info.macAddress, d.mac.data(), 6));
  EXPECT_EQ(info.ipAddress, *d.ipAddress);
  EXPECT_EQ(info.subnetMask, *d.subnetMask);
  EXPECT_EQ(info.gatewayAddress, *d.gatewayAddress);
  EXPECT_EQ(info.dnsAddress, *d.dnsAddress);
  EXPECT_STREQ(info.hostName, d.hostName->c_str());
  EXPECT_STREQ(info.domain, d.domain->c_str());
  EXPECT_STREQ(info.firmwareRevision, d.firmwareRevision->c_str());
  EXPECT_STREQ(info.productName, d.productName->c_str());
  EXPECT_EQ(info.hardwareType, *d.hardwareType);
  EXPECT_EQ(info.radaZaduPort, *d.radaZaduPort);
  EXPECT_EQ(info.portCount, *d.portCount);
  EXPECT_EQ(info.advisory, *d.advisory);
  EXPECT_EQ(info.ext224Length, d.ext224->size());
  EXPECT_EQ(0, std::memcmp(info.ext224Data, d.ext224->data(), d.ext224->size()));
  EXPECT_EQ(info.ext230, *d.ext230);
  // Padding and unused bytes are zero, so records compare byte for byte.
  EXPECT_EQ(info.padding0[0] | info.padding0[1] | info.padding1 | info.padding2 | info.padding3[0] | info.padding3[1] |
                info.padding4,
            0);
}

// The defaults of ADDPStartSyncSearch (5 s idle, 60 s total), on a timer
// clock that runs 100 times faster.
class DefaultSyncSearch : public addptest::SimulatorTest {
 protected:
  void SetUp() override {
    addptest::SimulatorTest::SetUp();
    addp::platform::TimerClock::SetDivisorForTesting(100);
  }
  void TearDown() override {
    addp::platform::TimerClock::SetDivisorForTesting(1);
    addptest::SimulatorTest::TearDown();
  }
};

// One device: 5000 timer ms after its answer (50 ms), not the total time
// (600 ms); none: the total time, 60000 timer ms.
class DefaultSyncSearchEnd : public DefaultSyncSearch, public testing::WithParamInterface<EndCase> {};

TEST_P(DefaultSyncSearchEnd, FiveSecondsAfterTheLastAnswerOrAfterSixty) {
  const EndCase& c = GetParam();
  for (int i = 1; i <= c.devices; ++i) sim.AddDevice(SimpleDevice(i));
  TestHandle h;
  const auto start = Clock::now();
  EXPECT_EQ(ADDPStartSyncSearch(h), c.devices);
  const long ms = ElapsedMs(start);
  EXPECT_GE(ms, c.atLeastMs);
  EXPECT_LT(ms, c.underMs);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Defaults, DefaultSyncSearchEnd, testing::Values(
    EndCase{"OneDevice", 1, 5000, 60000, 45, 550},
    EndCase{"NoDevice", 0, 5000, 60000, 595, 60000}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });
// clang-format on

// ---- asynchronous searches ---------------------------------------------

// Counts callbacks; optionally takes the records inside the callback.
struct CallbackLog {
  std::mutex mutex;
  int calls = 0;
  ADDPHandle handle = nullptr;
  uint32_t userValue = 0;
  bool takeRecords = false;
  bool stopInside = false;
  bool closeInside = false;
  int closeInsideResult = -7;
  int lastErrorAfterClose = 0;
  std::vector<ADDPDeviceInfo> taken;
};
CallbackLog* g_log = nullptr;

void ADDP_CALL OnSearch(ADDPHandle handle, uint32_t userValue) {
  std::lock_guard lock(g_log->mutex);
  ++g_log->calls;
  g_log->handle = handle;
  g_log->userValue = userValue;
  if (g_log->takeRecords) {
    ADDPDeviceInfo info[4];
    const int n = ADDPGetSearchResults(handle, info, 4);
    for (int i = 0; i < n; ++i) g_log->taken.push_back(info[i]);
  }
  if (g_log->stopInside) ADDPStopSearch(handle);  // must not wait for itself
  if (g_log->closeInside) {
    g_log->closeInsideResult = ADDPClose(handle);
    g_log->lastErrorAfterClose = ADDPGetLastError(handle);
  }
}

class AsyncSearch : public addptest::SimulatorTest {
 protected:
  void SetUp() override {
    addptest::SimulatorTest::SetUp();
    g_log = &log;
  }
  int Calls() {
    std::lock_guard lock(log.mutex);
    return log.calls;
  }
  CallbackLog log;
};

TEST_F(AsyncSearch, CallbackGetsTheHandleAndUserValueAndStopKeepsTheRecords) {
  sim.AddDevice(SimpleDevice(1));
  sim.AddDevice(SimpleDevice(2));
  TestHandle h;
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, OnSearch, 77), 0);
  EXPECT_TRUE(WaitFor([&] { return ADDPGetSearchResultCount(h) == 2; }));
  EXPECT_TRUE(WaitFor([&] { return Calls() >= 1; }));
  ADDPStopSearch(h);
  {
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.handle, static_cast<ADDPHandle>(h));
    EXPECT_EQ(log.userValue, 77u);
  }
  EXPECT_EQ(ADDPGetSearchResultCount(h), 2);
  // Nothing more comes after the stop.
  const int calls = Calls();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Calls(), calls);
}

TEST_F(AsyncSearch, CallbackMayTakeTheRecordsAndTakesNoStopFromInside) {
  for (uint8_t i = 1; i <= 3; ++i) sim.AddDevice(SimpleDevice(i));
  log.takeRecords = true;
  log.stopInside = true;
  TestHandle h;
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, OnSearch, 0), 0);
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard lock(log.mutex);
    return log.taken.size() == 3;
  }));
  EXPECT_EQ(ADDPGetSearchResultCount(h), 0);
  ADDPStopSearch(h);
  EXPECT_EQ(ADDPGetLastError(h), 0);  // still open: the stop inside did nothing
}

// A close from inside the callback closes: the handle is invalid at once,
// no callback follows (a late device's answer still comes in), and the
// search thread frees the context (the sanitizer builds report a leak or a
// race otherwise).
TEST_F(AsyncSearch, CloseFromInsideTheCallbackClosesTheHandle) {
  sim.AddDevice(SimpleDevice(1));
  auto late = SimpleDevice(2);
  late.replyDelay = std::chrono::milliseconds(300);
  sim.AddDevice(late);
  log.takeRecords = true;
  log.closeInside = true;
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, OnSearch, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return Calls() >= 1; }));
  EXPECT_TRUE(WaitFor([&] { return sim.RepliesSent() >= 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::lock_guard lock(log.mutex);
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.closeInsideResult, 0);
  EXPECT_EQ(log.lastErrorAfterClose, -1);  // invalid inside the callback already
  EXPECT_EQ(log.taken.size(), 1u);
  EXPECT_EQ(ADDPGetSearchResultCount(h), -1);
  EXPECT_EQ(ADDPClose(h), 0);
}

// The callback closes the handle, and goes on working for a while, while
// the owner stops and closes it as every caller does. The owner cannot know
// whether or when the callback closed, so in every order: no owner call
// returns while the callback runs (the owner frees the callback's state
// after them), and the owner's calls on its own handle never reach another
// handle (its value is not handed out again before the owner's close). The
// sanitizer builds report a use after free, a leak or a race otherwise.
enum class Order {
  CloseThenStop,       // closed; the owner's stop comes while the callback still works
  CloseThenClose,      // closed; the owner's close (no stop) comes meanwhile
  StopAlreadyWaiting,  // the owner waits in its stop when the callback closes
  TwoOwnerCalls,       // closed; the owner's stop and close at once, on two threads
  ThreadEndsFirst,     // closed and ended; the owner opens a new handle, then stops and closes
  WorkerAfterTheEnd,   // closed and ended; the owner stops and closes on a thread made afterwards
};
struct OrderState {
  Order order = Order::CloseThenStop;
  std::atomic<bool> inside{false};
  std::atomic<bool> ownerCalling{false};
  std::atomic<bool> closed{false};
  std::atomic<bool> finished{false};
};
OrderState* g_order = nullptr;

// Blocks (no spinning, so the owner's thread gets the core on any machine)
// until the owner says it is calling.
void WaitUntil(const std::atomic<bool>& flag) { flag.wait(false); }
void Say(std::atomic<bool>& flag) {
  flag.store(true);
  flag.notify_all();
}

void ADDP_CALL CloseAndWorkOn(ADDPHandle handle, uint32_t) {
  OrderState& state = *g_order;
  if (state.inside.exchange(true)) return;
  if (state.order == Order::StopAlreadyWaiting) {
    WaitUntil(state.ownerCalling);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the owner is waiting in the stop by now
  }
  ADDPClose(handle);
  state.closed.store(true);
  if (state.order != Order::ThreadEndsFirst && state.order != Order::WorkerAfterTheEnd) {
    WaitUntil(state.ownerCalling);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // work on after the close
  }
  EXPECT_EQ(ADDPGetSearchResultCount(handle), -1);  // invalid for the callback at once
  state.finished.store(true);
}

TEST_F(AsyncSearch, CloseInsideTheCallbackInEveryOrderOfTheOwnersCalls) {
  sim.AddDevice(SimpleDevice(1));
  for (Order order : {Order::CloseThenStop, Order::CloseThenClose, Order::StopAlreadyWaiting, Order::TwoOwnerCalls,
                      Order::ThreadEndsFirst, Order::WorkerAfterTheEnd}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(static_cast<int>(order));
      OrderState state;
      state.order = order;
      g_order = &state;
      const int contexts = addp::OpenContextCountForTesting();
      ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
      ASSERT_EQ(ADDPStartAsyncSearchCallback(h, CloseAndWorkOn, 0), 0);
      ASSERT_TRUE(WaitFor([&] { return state.inside.load(); }));
      if (order != Order::StopAlreadyWaiting) {
        ASSERT_TRUE(WaitFor([&] { return state.closed.load(); }));
      }
      ADDPHandle other = nullptr;
      switch (order) {
        case Order::CloseThenStop:
        case Order::StopAlreadyWaiting:
          Say(state.ownerCalling);
          ADDPStopSearch(h);
          EXPECT_TRUE(state.finished.load());
          other = ADDPOpen(ADDP_MAGIC_DAZO);
          EXPECT_EQ(ADDPClose(h), 0);
          break;
        case Order::CloseThenClose:
          Say(state.ownerCalling);
          EXPECT_EQ(ADDPClose(h), 0);
          EXPECT_TRUE(state.finished.load());
          break;
        case Order::TwoOwnerCalls: {
          std::atomic<bool> stopSawFinished{false};
          Say(state.ownerCalling);
          std::thread stopper([&] {
            ADDPStopSearch(h);
            stopSawFinished.store(state.finished.load());
          });
          EXPECT_EQ(ADDPClose(h), 0);
          EXPECT_TRUE(state.finished.load());
          stopper.join();
          EXPECT_TRUE(stopSawFinished.load());
          break;
        }
        case Order::ThreadEndsFirst:
          ASSERT_TRUE(WaitFor([&] { return state.finished.load(); }));
          std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the search thread ends meanwhile
          other = ADDPOpen(ADDP_MAGIC_DAZO);
          EXPECT_NE(other, h);
          ADDPStopSearch(h);
          EXPECT_EQ(ADDPClose(h), 0);
          break;
        case Order::WorkerAfterTheEnd: {
          // The worker may get the ended search thread's identity: it is not
          // inside the callback for that, and its calls free the handle.
          ASSERT_TRUE(WaitFor([&] { return state.finished.load(); }));
          std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the search thread ends meanwhile
          std::thread worker([h] {
            ADDPStopSearch(h);
            ADDPClose(h);
          });
          worker.join();
          break;
        }
      }
      if (other != nullptr) {
        // The owner's close of the old handle left the new one alone.
        EXPECT_EQ(ADDPGetLastError(other), 0);
        EXPECT_EQ(ADDPClose(other), 0);
      }
      // Every handle of the round is gone from the registry.
      EXPECT_EQ(addp::OpenContextCountForTesting(), contexts);
      g_order = nullptr;
    }
  }
}

TEST_F(AsyncSearch, StartArgumentsAreChecked) {
  TestHandle h;
  int unregistered = 0;
  EXPECT_EQ(ADDPStartAsyncSearchCallback(h, nullptr, 0), -1);
  EXPECT_EQ(ADDPStartAsyncSearchCallback(nullptr, OnSearch, 0), -1);
  EXPECT_EQ(ADDPStartAsyncSearchMessage(h, nullptr, 0x8002, 0), -1);
  EXPECT_EQ(ADDPStartAsyncSearchMessage(h, &unregistered, 0x8002, 0), -1);
  EXPECT_EQ(ADDPStartAsyncSearchEvent(h, ADDP_NO_EVENT), -1);
  EXPECT_EQ(ADDPStartAsyncSearchEvent(h, 987654), -1);  // no such descriptor
  // Only an eventfd is signalled: anything else would get 8 bytes of data.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(ADDPStartAsyncSearchEvent(h, fds[1]), -1);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(ADDPGetSearchResultCount(h), 0);
  EXPECT_EQ(sim.RequestCount(1), 0u);
}

struct PostedMessage {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};
std::mutex g_postedMutex;
std::vector<PostedMessage> g_posted;

bool PostToTestWindow(void*, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard lock(g_postedMutex);
  g_posted.push_back({message, wParam, lParam});
  return true;
}

TEST_F(AsyncSearch, MessageIsPostedToTheWindow) {
  sim.AddDevice(SimpleDevice(1));
  int window = 0;
  addp::RegisterWindow(&window, PostToTestWindow, nullptr);
  {
    std::lock_guard lock(g_postedMutex);
    g_posted.clear();
  }
  TestHandle h;
  EXPECT_EQ(ADDPStartAsyncSearchMessage(h, &window, 0, 5), -1);
  ASSERT_EQ(ADDPStartAsyncSearchMessage(h, &window, 0x8002, 5), 0);
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard lock(g_postedMutex);
    return !g_posted.empty();
  }));
  ADDPStopSearch(h);
  addp::UnregisterWindow(&window);
  std::lock_guard lock(g_postedMutex);
  ASSERT_FALSE(g_posted.empty());
  EXPECT_EQ(g_posted[0].message, 0x8002u);
  EXPECT_EQ(g_posted[0].wParam, 0u);
  EXPECT_EQ(g_posted[0].lParam, 5);
  EXPECT_EQ(ADDPGetSearchResultCount(h), 1);
}

TEST_F(AsyncSearch, EventfdIsSet) {
  sim.AddDevice(SimpleDevice(1));
  const int event = eventfd(0, EFD_CLOEXEC);
  ASSERT_GE(event, 0);
  TestHandle h;
  ASSERT_EQ(ADDPStartAsyncSearchEvent(h, event), 0);
  pollfd pfd{event, POLLIN, 0};
  EXPECT_EQ(poll(&pfd, 1, 3000), 1);
  uint64_t count = 0;
  EXPECT_EQ(read(event, &count, sizeof count), static_cast<ssize_t>(sizeof count));
  EXPECT_GE(count, 1u);
  EXPECT_EQ(ADDPGetSearchResultCount(h), 1);
  ADDPStopSearch(h);
  close(event);
}

TEST_F(AsyncSearch, QueuesEveryAnswerOfADeviceThatAnswersTwice) {
  auto d = SimpleDevice(1);
  d.duplicateReplies = 1;
  sim.AddDevice(d);
  TestHandle h;
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, OnSearch, 0), 0);
  EXPECT_TRUE(WaitFor([&] { return ADDPGetSearchResultCount(h) == 2; }));
  ADDPStopSearch(h);
  ADDPDeviceInfo info[2];
  ASSERT_EQ(ADDPGetSearchResults(h, info, 2), 2);
  EXPECT_EQ(0, std::memcmp(info[0].macAddress, info[1].macAddress, 6));
}

TEST_F(AsyncSearch, SecondStartFailsWhileOneRunsAndANewSearchDiscardsOldRecords) {
  sim.AddDevice(SimpleDevice(1));
  TestHandle h;
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, OnSearch, 0), 0);
  EXPECT_EQ(ADDPStartAsyncSearchCallback(h, OnSearch, 0), -1);
  EXPECT_EQ(ADDPStartSyncSearchEx(h, 300, 1000), -1);
  EXPECT_TRUE(WaitFor([&] { return ADDPGetSearchResultCount(h) == 1; }));
  ADDPStopSearch(h);
  ADDPStopSearch(h);  // a second stop does nothing

  sim.UpdateDevice(SimpleDevice(1).mac, [](devsim::DeviceConfig& c) { c.noReply = true; });
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, OnSearch, 0), 0);
  EXPECT_EQ(ADDPGetSearchResultCount(h), 0);
  ADDPStopSearch(h);
}

TEST_F(AsyncSearch, ResultsAreTakenUpToTheCapacityInArrivalOrder) {
  for (uint8_t i = 1; i <= 5; ++i) sim.AddDevice(SimpleDevice(i));
  TestHandle h;
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, OnSearch, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return ADDPGetSearchResultCount(h) == 5; }));
  ADDPStopSearch(h);
  ADDPDeviceInfo info[5];
  EXPECT_EQ(ADDPGetSearchResults(h, info, 3), 3);
  EXPECT_EQ(ADDPGetSearchResultCount(h), 2);
  EXPECT_EQ(ADDPGetSearchResults(h, info + 3, 3), 2);
  EXPECT_EQ(ADDPGetSearchResults(h, info, 3), 0);
  std::set<uint8_t> seen;
  for (const auto& i : info) seen.insert(i.macAddress[5]);
  EXPECT_EQ(seen.size(), 5u);
}

TEST_F(AsyncSearch, CloseWhileRunningEndsTheSearchAndFreesTheRecords) {
  for (uint8_t i = 1; i <= 3; ++i) sim.AddDevice(SimpleDevice(i));
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, OnSearch, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return ADDPGetSearchResultCount(h) == 3; }));
  ADDPClose(h);  // the sanitizer builds report a record or thread left behind
  EXPECT_EQ(ADDPGetLastError(h), -1);
  const int calls = Calls();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Calls(), calls);
}

TEST_F(AsyncSearch, NoDatagramsNoNotifications) {
  TestHandle h;
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, OnSearch, 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ADDPStopSearch(h);
  EXPECT_EQ(Calls(), 0);
}

}  // namespace
