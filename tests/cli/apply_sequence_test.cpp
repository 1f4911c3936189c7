// The device sequence of addp apply on a scripted link and a clock that
// only counts: the wizard's order, pauses and limits, every outcome, many
// devices at once, and a stop in the middle.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <cstring>
#include <mutex>

#include "apply_sequence.h"
#include "cli_support.h"

namespace addpcli {
namespace {

using std::chrono::milliseconds;

// Time moves only when someone sleeps; a sleep may raise the stop request
// when the clock reaches stopAt.
class FakeClock : public Clock {
 public:
  // The lock is needed because RunPlan works on several devices at once in some tests, and their
  // links and sequences share one clock.
  Millis Now() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  bool Sleep(Millis duration, const StopRequest& stop) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the stop is looked at, so a pause that gets cut short is in the list too.
    sleeps.push_back(duration);
    // The request is raised by the sleep that would reach stopAt, not at that time itself. With
    // stopAt at 3000, a sleep of 5000 from 0 raises it at once and the clock stays at 0.
    if (stopAt && now_ + duration >= *stopAt && raise) raise->level.store(2);
    // Only level 2 cuts a sleep short. At level 1 the sleeps go on, which lets a device in flight
    // finish.
    if (stop.level.load() >= 2) return false;
    now_ += duration;
    return true;
  }
  std::vector<Millis> sleeps;
  std::optional<Millis> stopAt;
  StopRequest* raise = nullptr;

 private:
  std::mutex mutex_;
  Millis now_{0};
};

// Marks all five fields as present, so a comparison judges their values. A test of a field that
// the device does not report has to clear its bit afterwards.
ADDPDeviceInfo Record(const char* ip, const char* mask, const char* gateway, bool dhcp) {
  ADDPDeviceInfo d{};
  d.ipAddress = *ParseIpv4(ip);
  d.subnetMask = *ParseIpv4(mask);
  d.gatewayAddress = *ParseIpv4(gateway);
  d.dhcpEnabled = dhcp ? 1 : 0;
  d.presentFields = ADDP_FIELD_MAC | ADDP_FIELD_IP | ADDP_FIELD_MASK | ADDP_FIELD_GATEWAY | ADDP_FIELD_DHCP;
  return d;
}

// A device as the link sees it: the results it gives, and every call with
// the clock's time.
class FakeLink : public DeviceLink {
 public:
  // The link keeps a bare pointer to the clock, so the clock must outlive it; the tests declare
  // the clock first.
  explicit FakeLink(Clock* clock) : clock_(clock) {}
  int32_t SetNetwork(const MacAddress&, uint32_t ip, uint32_t mask, uint32_t gateway, const char* password) override {
    Log("set-network", password);
    // The local variable hides the member of the same name, hence this-> for the fallback value.
    const int32_t setResult = Next(setScript, this->setResult);
    // Must come before the settings are stored: the caller gets the same -2 as for a lost reply,
    // but the device keeps what it had.
    if (setResult == kLostRequest) return -2;
    if (setResult == 0 || setResult == -2) {
      // Settings apply at once here and do not wait for the reboot, so a read-back shows them
      // whatever Reboot returned.
      settings.ipAddress = ip, settings.subnetMask = mask, settings.gatewayAddress = gateway;
      settings.dhcpEnabled = 0;
    }
    return setResult;
  }
  int32_t SetDhcp(const MacAddress&, const char* password) override {
    Log("dhcp", password);
    const int32_t setResult = Next(setScript, this->setResult);
    if (setResult == kLostRequest) return -2;
    if (setResult == 0 || setResult == -2) settings.dhcpEnabled = 1;
    return setResult;
  }
  int32_t Reboot(const MacAddress&, const char* password) override {
    Log("reboot", password);
    const int32_t result = Next(rebootScript, rebootResult);
    return result == kLostRequest ? -2 : result;
  }
  int32_t GetDeviceInfo(const MacAddress&, ADDPDeviceInfo* info) override {
    Log("info", "");
    // The decrement comes after the comparison: with silentPolls at 3, three polls get -2 and the
    // fourth is answered.
    if (silentPolls-- > 0) return -2;
    *info = settings;
    // The hook works on the caller's copy, so settings still holds what the commands stored.
    if (changeOnReadBack) changeOnReadBack(*info);
    return 0;
  }
  int32_t LastError() override { return lastError; }
  std::string LastErrorMessage() override { return lastMessage; }

  struct Call {
    std::string what;
    int64_t at;
    std::string password;
  };
  std::vector<Call> calls;
  int32_t setResult = 0, rebootResult = 0, lastError = 0;
  // Results of the first calls, before setResult / rebootResult apply;
  // kLostRequest: the request never arrived (-2, nothing applied).
  static constexpr int32_t kLostRequest = -100;
  // Each send takes one entry from the front, and the fixed results apply once the script is
  // empty. {-2, -2} with setResult 0 gives -2, -2, 0, 0 and so on.
  std::deque<int32_t> setScript, rebootScript;
  std::string lastMessage;
  int silentPolls = 0;
  ADDPDeviceInfo settings = Record("10.1.0.1", "255.0.0.0", "10.0.0.1", false);
  std::function<void(ADDPDeviceInfo&)> changeOnReadBack;

 private:
  static int32_t Next(std::deque<int32_t>& script, int32_t otherwise) {
    if (script.empty()) return otherwise;
    const int32_t v = script.front();
    script.pop_front();
    return v;
  }
  // Called before the result is chosen, so a request that gets lost is still logged with the time
  // it was sent.
  void Log(const char* what, const char* password) { calls.push_back({what, clock_->Now().count(), password}); }
  Clock* clock_;
};

PlanLine Fixed(size_t lineNumber, const char* ip) {
  PlanLine line;
  line.lineNumber = lineNumber;
  line.mac = {{0x02, 0x4F, 0x4B, 0x00, 0x00, static_cast<uint8_t>(lineNumber)}};
  line.ip = *ParseIpv4(ip);
  line.mask = *ParseIpv4("255.255.255.0");
  line.gateway = *ParseIpv4("10.2.0.1");
  return line;
}

// The address passed to Fixed is only there to be parsed; all three addresses are then cleared, as
// a DHCP plan has none.
PlanLine Dhcp(size_t lineNumber) {
  PlanLine line = Fixed(lineNumber, "0.0.0.0");
  line.dhcp = true;
  line.ip = line.mask = line.gateway = 0;
  return line;
}

std::vector<std::string> What(const FakeLink& link) {
  std::vector<std::string> out;
  for (const auto& c : link.calls) out.push_back(c.what);
  return out;
}

// The wizard's order and timing: command, 5 s + 5 s, reboot, a poll at
// once and then one a second until the device answers; then the read-back.
TEST(ApplySequence, RunsTheWizardsSaveSequence) {
  FakeClock clock;
  FakeLink link(&clock);
  // The polls at 10, 11 and 12 s stay silent and the one at 13 s is answered, which gives the
  // elapsed 13000 ms and the four "info" calls.
  link.silentPolls = 3;
  StopRequest stop;
  const DeviceResult r = RunDeviceSequence(Fixed(4, "10.2.0.5"), "pw", link, clock, stop, SequenceTiming{});
  EXPECT_EQ(r.outcome, Outcome::kApplied) << r.detail;
  EXPECT_EQ(r.lineNumber, 4u);
  EXPECT_EQ(r.elapsed, milliseconds(13000));
  const std::vector<std::string> expected = {"set-network", "reboot", "info", "info", "info", "info"};
  EXPECT_EQ(What(link), expected);
  const int64_t at[] = {0, 10000, 10000, 11000, 12000, 13000};
  for (size_t i = 0; i < link.calls.size(); ++i) EXPECT_EQ(link.calls[i].at, at[i]) << i;
  EXPECT_EQ(link.calls[0].password, "pw");
  EXPECT_EQ(link.calls[1].password, "pw");

  FakeClock dhcpClock;
  FakeLink dhcpLink(&dhcpClock);
  EXPECT_EQ(RunDeviceSequence(Dhcp(5), "pw", dhcpLink, dhcpClock, stop, SequenceTiming{}).outcome, Outcome::kApplied);
  EXPECT_EQ(What(dhcpLink), (std::vector<std::string>{"dhcp", "reboot", "info"}));
}

TEST(ApplySequence, EveryOutcomeOfOneDevice) {
  // An empty calls list means that the calls are not compared; the two cases with long polling use
  // it, since their lists would have some sixty entries.
  struct Case {
    const char* name;
    std::function<void(FakeLink&)> setUp;
    Outcome outcome;
    Step step;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> all = {"set-network", "reboot", "info"};
  const Case cases[] = {
      {"refused",
       [](FakeLink& l) { l.setResult = 1, l.lastError = 1, l.lastMessage = "Invalid password"; },
       Outcome::kRefused,
       Step::kCommand,
       {"set-network"}},
      {"no reply to the command, through its three repeats, counts as accepted",
       [](FakeLink& l) { l.setResult = -2; },
       Outcome::kApplied,
       Step::kReadBack,
       {"set-network", "set-network", "set-network", "set-network", "reboot", "info"}},
      {"local failure, through its three repeats",
       [](FakeLink& l) { l.setResult = -1, l.lastError = 0; },
       Outcome::kFailed,
       Step::kCommand,
       {"set-network", "set-network", "set-network", "set-network"}},
      {"reboot refused",
       [](FakeLink& l) { l.rebootResult = 3, l.lastError = 7, l.lastMessage = "Busy"; },
       Outcome::kRefused,
       Step::kReboot,
       {"set-network", "reboot"}},
      {"no reply to the reboot, through its three repeats, counts as accepted",
       [](FakeLink& l) { l.rebootResult = -2; },
       Outcome::kApplied,
       Step::kReadBack,
       {"set-network", "reboot", "reboot", "reboot", "reboot", "info"}},
      {"answers at the last poll", [](FakeLink& l) { l.silentPolls = 60; }, Outcome::kApplied, Step::kReadBack, {}},
      {"never answers", [](FakeLink& l) { l.silentPolls = 1000; }, Outcome::kNoAnswer, Step::kWaiting, {}},
      {"reads back other settings",
       [](FakeLink& l) { l.changeOnReadBack = [](ADDPDeviceInfo& d) { d.gatewayAddress = *ParseIpv4("10.2.0.254"); }; },
       Outcome::kReadBackDifferent, Step::kReadBack, all},
  };
  // Each case gets its own clock, link and stop request, so neither time nor scripted results
  // carry over to the next.
  for (const Case& c : cases) {
    FakeClock clock;
    FakeLink link(&clock);
    c.setUp(link);
    StopRequest stop;
    const DeviceResult r = RunDeviceSequence(Fixed(1, "10.2.0.5"), "pw", link, clock, stop, SequenceTiming{});
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    EXPECT_EQ(r.step, c.step) << c.name;
    if (!c.calls.empty()) {
      EXPECT_EQ(What(link), c.calls) << c.name;
    }
    if (c.outcome == Outcome::kRefused) {
      // The refused cases make this distinct from the call's own result: the refused reboot
      // returns 3 while the last error is 7, and it is 7 that must be reported.
      EXPECT_EQ(r.errorCode, link.lastError) << c.name;
      EXPECT_EQ(r.message, link.lastMessage) << c.name;
      EXPECT_NE(ReportLine(r).find("error code " + std::to_string(link.lastError) + ": " + link.lastMessage),
                std::string::npos)
          << ReportLine(r);
    }
  }

  // The limit: one poll and 60 more, a second apart.
  FakeClock clock;
  FakeLink link(&clock);
  link.silentPolls = 1000;
  StopRequest stop;
  const DeviceResult r = RunDeviceSequence(Fixed(1, "10.2.0.5"), "pw", link, clock, stop, SequenceTiming{});
  const std::vector<std::string> calls = What(link);
  // The first poll comes without a pause, so 60 pauses make 61 polls. That is why 60 silent polls
  // still end as applied in the table above, and 1000 do not.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "info"), 61);
  EXPECT_EQ(r.elapsed, milliseconds(10000 + 60 * 1000));
  // The lambda runs at once and returns the result by value, so its clock and link may go out of
  // scope before the detail is checked.
  const DeviceResult different = [] {
    FakeClock c;
    FakeLink l(&c);
    l.changeOnReadBack = [](ADDPDeviceInfo& d) { d.gatewayAddress = *ParseIpv4("10.2.0.254"); };
    StopRequest s;
    return RunDeviceSequence(Fixed(1, "10.2.0.5"), "pw", l, c, s, SequenceTiming{});
  }();
  EXPECT_EQ(different.detail, "gateway 10.2.0.254, planned 10.2.0.1");

  // A local failure does not show the last error's "success".
  FakeClock localClock;
  FakeLink local(&localClock);
  // lastError stays 0 here, so the text "Operation succeeded" belongs to no error. The report must
  // give the result itself, -1, as the error code and its own wording in place of that message.
  local.setResult = -1;
  local.lastMessage = "Operation succeeded";
  const DeviceResult failed = RunDeviceSequence(Fixed(1, "10.2.0.5"), "pw", local, localClock, stop, SequenceTiming{});
  // Skips the 17 characters of the MAC address and two blanks. The 1.5 s are the three pauses of
  // 500 ms between four sends.
  EXPECT_EQ(ReportLine(failed).substr(19),
            "failed                    1.5 s  the settings command: result -1, error code -1: "
            "the command could not be sent; settings command sent 4 times");
}

// On a network that loses datagrams: a command without a reply goes out
// again (500 ms apart, three repeats at most), what stays unconfirmed is
// reported, and a read-back of the old settings runs the sequence once more.
TEST(ApplySequence, LostDatagramsAreRepeatedAndReported) {
  // The send counts are totals over both runs, while the unconfirmed flags tell how the last run
  // ended. With the first run's requests all lost and the second answered, commandSends is 4 + 1 =
  // 5 and commandUnconfirmed is false.
  struct Case {
    const char* name;
    std::function<void(FakeLink&)> setUp;
    Outcome outcome;
    std::vector<std::string> calls;
    int commandSends, rebootSends, runs;
    bool commandUnconfirmed, rebootUnconfirmed;
    const char* inReport;
  };
  constexpr int32_t kLost = FakeLink::kLostRequest;
  const std::string set = "set-network", reboot = "reboot", info = "info";
  const Case cases[] = {
      {"the settings reply lost twice",
       [&](FakeLink& l) {
         // Both requests did arrive, so the device has the settings after the first. The third
         // send finds the script empty, gets setResult, 0, and thereby confirms the command.
         l.setScript = {-2, -2};
       },
       Outcome::kApplied,
       {set, set, set, reboot, info},
       3,
       1,
       1,
       false,
       false,
       "settings command sent 3 times"},
      {"the reboot reply lost once",
       [&](FakeLink& l) { l.rebootScript = {-2}; },
       Outcome::kApplied,
       {set, reboot, reboot, info},
       1,
       2,
       1,
       false,
       false,
       "reboot sent 2 times"},
      {"every settings request lost: old settings read back, so once more",
       [&](FakeLink& l) {
         // Four entries are exactly one send and its three repeats, so the script runs dry with
         // the first run. A fifth entry would cost the second run a send, and a shorter list would
         // let the first run succeed.
         l.setScript = {kLost, kLost, kLost, kLost};
       },
       Outcome::kApplied,
       {set, set, set, set, reboot, info, set, reboot, info},
       5,
       2,
       2,
       false,
       false,
       "ran once more"},
      {"lost in both runs",
       [&](FakeLink& l) { l.setResult = kLost; },
       Outcome::kReadBackDifferent,
       {set, set, set, set, reboot, info, set, set, set, set, reboot, info},
       8,
       2,
       2,
       true,
       false,
       "still its old settings: IP address 10.1.0.1, planned 10.2.0.5"},
      {"a reboot that went out once, then could not be sent again",
       [&](FakeLink& l) {
         // The first send got no reply and may have arrived, so the local failures after it must
         // not turn the outcome into kFailed. Compare the command that fails locally on all four
         // sends, which does end as kFailed.
         l.rebootScript = {-2, -1, -1, -1};
       },
       Outcome::kApplied,
       {set, reboot, reboot, reboot, reboot, info},
       1,
       4,
       1,
       false,
       true,
       "reboot sent 4 times, no reply"},
      {"a reboot that stays silent",
       [&](FakeLink& l) { l.rebootResult = -2; },
       Outcome::kApplied,
       {set, reboot, reboot, reboot, reboot, info},
       1,
       4,
       1,
       false,
       true,
       "reboot sent 4 times, no reply: silent since, as a rebooting device is"},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    FakeLink link(&clock);
    // Copied before the run, because the link overwrites its settings when a command arrives. The
    // sequence needs the old values to recognise a device that still has them, which is what
    // starts the second run.
    const ADDPDeviceInfo before = link.settings;
    c.setUp(link);
    StopRequest stop;
    const DeviceResult r = RunDeviceSequence(Fixed(1, "10.2.0.5"), "pw", link, clock, stop, SequenceTiming{}, &before);
    EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << r.detail;
    EXPECT_EQ(What(link), c.calls) << c.name;
    EXPECT_EQ(r.commandSends, c.commandSends) << c.name;
    EXPECT_EQ(r.rebootSends, c.rebootSends) << c.name;
    EXPECT_EQ(r.runs, c.runs) << c.name;
    EXPECT_EQ(r.commandUnconfirmed, c.commandUnconfirmed) << c.name;
    EXPECT_EQ(r.rebootUnconfirmed, c.rebootUnconfirmed) << c.name;
    // inReport is only a part of the line, so the report's other wording may change without
    // breaking a case.
    EXPECT_NE(ReportLine(r).find(c.inReport), std::string::npos) << c.name << ": " << ReportLine(r);
  }

  // The repeats' pauses: 500 ms after each unanswered try.
  FakeClock clock;
  FakeLink link(&clock);
  link.setScript = {-2, -2};
  StopRequest stop;
  RunDeviceSequence(Fixed(1, "10.2.0.5"), "pw", link, clock, stop, SequenceTiming{});
  // Stops the test here if calls are missing, since the checks below index up to the fourth.
  ASSERT_GE(link.calls.size(), 4u);
  EXPECT_EQ(link.calls[1].at, 500);
  EXPECT_EQ(link.calls[2].at, 1000);
  // 1000 ms for the two repeats plus the two pauses of 5 s. The wait before the reboot counts from
  // the answered send, not from the first one.
  EXPECT_EQ(link.calls[3].at, 11000) << "the reboot, 10 s after the answered command";

  // A second Ctrl-C during the repeats: the settings may or may not be there.
  FakeClock stopClock;
  FakeLink silent(&stopClock);
  silent.setResult = -2;
  StopRequest stopped;
  // The first pause ends at 500 and passes; the second would end at 1000, beyond 700, and raises
  // the stop. The sequence is thus cut between two repeats, with the settings sent but unanswered.
  stopClock.stopAt = milliseconds(700);
  stopClock.raise = &stopped;
  const DeviceResult r = RunDeviceSequence(Fixed(1, "10.2.0.5"), "pw", silent, stopClock, stopped, SequenceTiming{});
  EXPECT_EQ(r.outcome, Outcome::kInterrupted);
  EXPECT_NE(ReportLine(r).find("settings sent, no reply: they may apply at its next reboot; it was not rebooted"),
            std::string::npos)
      << ReportLine(r);
}

// A device the search missed is asked for by its MAC, a bounded number of
// times, before it counts as not found.
TEST(ApplyRun, DevicesTheSearchMissedAreAskedForByMac) {
  std::vector<PlanLine> lines = {Fixed(1, "10.2.0.11"), Fixed(2, "10.2.0.12"), Dhcp(3)};
  DeviceMap found;  // the search found none of them
  FakeClock clock;
  StopRequest stop;
  std::map<int, int> asks;
  std::mutex mutex;
  // The lock guards the counts in case several devices are asked for at the same time, as the run
  // may work on four at once. The last byte of the MAC address tells the line: 1 answers at the
  // second ask, 2 not at all, 3 at the first.
  const Rediscover rediscover = [&](const MacAddress& mac, ADDPDeviceInfo* info) {
    std::lock_guard<std::mutex> lock(mutex);
    const int n = ++asks[mac.bytes[5]];
    *info = Record("10.1.0.1", "255.0.0.0", "10.0.0.1", mac.bytes[5] == 3);
    return (mac.bytes[5] == 1 && n == 2) || mac.bytes[5] == 3;  // line 2's device is not there
  };
  const auto results = RunPlan(
      lines, found, "pw", 4, [&] { return std::make_unique<FakeLink>(&clock); }, clock, stop, SequenceTiming{}, nullptr,
      nullptr, rediscover);
  EXPECT_EQ(results[0].outcome, Outcome::kApplied);
  EXPECT_EQ(results[0].locateTries, 2);
  EXPECT_EQ(results[1].outcome, Outcome::kNotFound);
  EXPECT_EQ(results[1].locateTries, 4);
  EXPECT_NE(ReportLine(results[1]).find("asked for by its MAC 4 times, no answer"), std::string::npos);
  // The record that the ask by MAC brings is compared with the plan like one from the search, so a
  // device that already has DHCP on needs no command.
  EXPECT_EQ(results[2].outcome, Outcome::kUnchanged) << "DHCP already on";
  EXPECT_EQ(asks[2], 4);
  EXPECT_EQ(asks[3], 1);
  // The document tells what was found, read back and sent.
  const std::string json = JsonReport(lines, results, milliseconds(100), false, false);
  EXPECT_NE(json.find("\"found\": {\"ipAddress\": \"10.1.0.1\", \"subnetMask\": \"255.0.0.0\", \"gatewayAddress\": "
                      "\"10.0.0.1\", \"dhcpEnabled\": false}, \"readBack\": {\"ipAddress\": \"10.2.0.11\", "
                      "\"subnetMask\": \"255.255.255.0\", \"gatewayAddress\": \"10.2.0.1\", \"dhcpEnabled\": false}, "
                      "\"sent\": {\"command\": 1, \"reboot\": 1, \"locate\": 2, \"runs\": 1}, \"unconfirmed\": []"),
            std::string::npos)
      << json;
  // Given the plan line as well, the report shows the old and the planned settings side by side
  // and how the device was found.
  EXPECT_NE(ReportLine(results[0], &lines[0])
                .find("line 1; 10.1.0.1 255.0.0.0 gateway 10.0.0.1 -> 10.2.0.11 "
                      "255.255.255.0 gateway 10.2.0.1; not in the search's answers; "
                      "found by its MAC (2 asks)"),
            std::string::npos)
      << ReportLine(results[0], &lines[0]);
}

TEST(ApplySequence, DifferencesDecideWhatIsLeftAlone) {
  const ADDPDeviceInfo asPlanned = Record("10.2.0.5", "255.255.255.0", "10.2.0.1", false);
  // An empty string means that nothing differs, and such a device is left alone.
  EXPECT_EQ(Differences(Fixed(1, "10.2.0.5"), asPlanned), "");
  EXPECT_EQ(Differences(Fixed(1, "10.2.0.6"), asPlanned), "IP address 10.2.0.5, planned 10.2.0.6");
  // The addresses equal the plan and only DHCP is on. For a fixed plan that is still a difference,
  // because a lease can change; for a DHCP plan the addresses do not count at all.
  ADDPDeviceInfo leased = asPlanned;
  leased.dhcpEnabled = 1;
  EXPECT_EQ(Differences(Fixed(1, "10.2.0.5"), leased), "DHCP on");  // a lease that happens to match
  EXPECT_EQ(Differences(Dhcp(1), leased), "");
  EXPECT_EQ(Differences(Dhcp(1), asPlanned), "DHCP off");
  ADDPDeviceInfo silent = asPlanned;
  // Only the bits are cleared and the values stay as planned, so the answers below must come from
  // presentFields. A check of the values alone would find no difference in the gateway.
  silent.presentFields &= ~(ADDP_FIELD_DHCP | ADDP_FIELD_GATEWAY);
  EXPECT_EQ(Differences(Dhcp(1), silent), "DHCP not reported");
  // DHCP is not reported either, but the text for this fixed plan names the gateway alone.
  EXPECT_EQ(Differences(Fixed(1, "10.2.0.5"), silent), "gateway not reported");
}

// A second Ctrl-C stops a device in flight at its next wait: where it
// stopped is told, and a device that was sent anything is never unchanged.
TEST(ApplySequence, AStopEndsTheSequenceAtTheNextWait) {
  struct Case {
    int64_t stopAt;
    Step step;
    std::vector<std::string> calls;
  };
  // The first two stops fall in the two pauses of 5 s before the reboot, so nothing but the
  // command has been sent. In the third, polls go out at 10000 and 11000, and the sleep that would
  // end at 12000 raises the stop, which leaves two "info" calls.
  const Case cases[] = {
      {3000, Step::kCommand, {"set-network"}},
      {8000, Step::kCommand, {"set-network"}},
      {12000, Step::kWaiting, {"set-network", "reboot", "info", "info"}},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    FakeLink link(&clock);
    // Keeps the device silent so that the third case is still polling when the stop comes.
    link.silentPolls = 1000;
    StopRequest stop;
    clock.stopAt = milliseconds(c.stopAt);
    clock.raise = &stop;
    const DeviceResult r = RunDeviceSequence(Fixed(1, "10.2.0.5"), "pw", link, clock, stop, SequenceTiming{});
    EXPECT_EQ(r.outcome, Outcome::kInterrupted) << c.stopAt;
    EXPECT_EQ(r.step, c.step) << c.stopAt;
    EXPECT_EQ(What(link), c.calls) << c.stopAt;
  }
}

// Links made for the run; each counts the devices in flight on it.
struct LinkFactory {
  FakeClock* clock = nullptr;
  std::mutex mutex;
  std::condition_variable cv;
  int made = 0, inFlight = 0, maxInFlight = 0, gather = 0;

  std::unique_ptr<DeviceLink> Make() {
    struct Counted : FakeLink {
      Counted(LinkFactory* f) : FakeLink(f->clock), factory(f) {
        std::unique_lock<std::mutex> lock(f->mutex);
        ++f->made;
        // Counted before the wait below, so that each waiting constructor is seen by the others.
        // The wait releases the lock, which is what lets the next constructor in.
        f->maxInFlight = std::max(f->maxInFlight, ++f->inFlight);
        f->cv.notify_all();
        // The first devices wait (a while at most) until gather are in flight.
        f->cv.wait_for(lock, std::chrono::seconds(10), [f] { return f->inFlight >= f->gather || f->gather == 0; });
        // Opens the gate for good. Without this, a link could finish and lower inFlight before
        // another waiter had woken, and that one would wait again; later devices would also be
        // held up when fewer than gather are left. If too few links come, the wait ends after its
        // time limit and the test fails on maxInFlight without hanging.
        if (f->inFlight >= f->gather) f->gather = 0;
      }
      ~Counted() override {
        // Needs the same lock as the constructors, since links are dropped on the threads of a run
        // while others are being made.
        std::lock_guard<std::mutex> lock(factory->mutex);
        --factory->inFlight;
      }
      LinkFactory* factory;
    };
    return std::make_unique<Counted>(this);
  }
};

TEST(ApplyRun, ManyDevicesAtOnceWithinTheJobLimit) {
  std::vector<PlanLine> lines;
  DeviceMap found;
  for (size_t i = 1; i <= 12; ++i) {
    lines.push_back(Fixed(i, ("10.2.0." + std::to_string(10 + i)).c_str()));
    if (i != 3) found[FormatMac(lines.back().mac.bytes)] = Record("10.1.0.1", "255.0.0.0", "10.0.0.1", false);
  }
  // Line 5 is already as planned.
  found[FormatMac(lines[4].mac.bytes)] = Record("10.2.0.15", "255.255.255.0", "10.2.0.1", false);
  FakeClock clock;
  LinkFactory factory;
  factory.clock = &clock;
  factory.gather = 4;
  StopRequest stop;
  Progress progress;
  std::vector<size_t> order;
  const auto results = RunPlan(
      lines, found, "pw", 4, [&] { return factory.Make(); }, clock, stop, SequenceTiming{}, &progress,
      [&](const DeviceResult& r) { order.push_back(r.lineNumber); });
  ASSERT_EQ(results.size(), 12u);
  // Checks both directions: the gate makes four links meet, so a run that works on fewer at once
  // fails here, and so does one that exceeds the limit.
  EXPECT_EQ(factory.maxInFlight, 4);
  EXPECT_EQ(factory.made, 10) << "a link for a device that needs nothing";
  for (const auto& r : results) {
    const Outcome expected = r.lineNumber == 3   ? Outcome::kNotFound
                             : r.lineNumber == 5 ? Outcome::kUnchanged
                                                 : Outcome::kApplied;
    EXPECT_EQ(r.outcome, expected) << r.lineNumber;
    // The position of r in the vector must match its line, so results come in plan order whatever
    // order the devices finish in.
    EXPECT_EQ(r.lineNumber, static_cast<size_t>(&r - &results[0]) + 1);
  }
  EXPECT_EQ(order.size(), 12u);
  // The progress counts each line as done, with the unchanged and the missing device too, but only
  // the missing one as failed.
  EXPECT_EQ(progress.done.load(), 12u);
  EXPECT_EQ(progress.failed.load(), 1u);
  EXPECT_EQ(progress.inFlight.load(), 0u);
  EXPECT_EQ(Summary(results, milliseconds(25300), false), "12 devices in 25.3 s: 10 applied, 1 unchanged, 1 not found");
}

// The first Ctrl-C: the device in flight finishes, no other begins, and
// the report has every line.
TEST(ApplyRun, AfterAStopNoNewDeviceBegins) {
  std::vector<PlanLine> lines = {Fixed(1, "10.2.0.11"), Fixed(2, "10.2.0.12"), Dhcp(3)};
  DeviceMap found;
  for (const auto& l : lines) found[FormatMac(l.mac.bytes)] = Record("10.1.0.1", "255.0.0.0", "10.0.0.1", false);
  FakeClock clock;
  StopRequest stop;
  int made = 0;
  // With one job the devices run one after another, so the stop raised while making the first link
  // comes surely before the second device would begin.
  const auto results = RunPlan(
      lines, found, "pw", 1,
      [&]() -> std::unique_ptr<DeviceLink> {
        ++made;
        // Level 1 only keeps new devices from starting. FakeClock cuts sleeps at level 2, so the
        // first device goes through all its pauses and ends as applied.
        stop.level.store(1);  // Ctrl-C while the first device runs
        return std::make_unique<FakeLink>(&clock);
      },
      clock, stop, SequenceTiming{}, nullptr, nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(results[0].outcome, Outcome::kApplied);
  EXPECT_EQ(results[1].outcome, Outcome::kNotStarted);
  EXPECT_EQ(results[2].outcome, Outcome::kNotStarted);
  const std::string json = JsonReport(lines, results, milliseconds(100), false, true);
  EXPECT_NE(json.find("\"interrupted\": true"), std::string::npos);
  // A device that was not started still has its entry, with the step "none", so the document
  // covers the whole plan.
  EXPECT_NE(json.find("\"line\": 2, \"mac\": \"02:4F:4B:00:00:02\", \"outcome\": \"notStarted\", \"step\": \"none\""),
            std::string::npos)
      << json;
  // A DHCP plan is written without addresses, as its zeros would look like planned values.
  EXPECT_NE(json.find("\"planned\": {\"dhcp\": true}"), std::string::npos) << json;
}

TEST(ApplyRun, DryRunLinesTellWhatWouldChange) {
  // One line for each result of a dry run: a device that differs, one that already has DHCP on,
  // and one that is absent from found. No link or clock is passed, so nothing can be sent.
  std::vector<PlanLine> lines = {Fixed(1, "10.2.0.11"), Dhcp(2), Fixed(3, "10.2.0.13")};
  DeviceMap found;
  found[FormatMac(lines[0].mac.bytes)] = Record("10.1.0.1", "255.0.0.0", "10.0.0.1", false);
  found[FormatMac(lines[1].mac.bytes)] = Record("10.1.0.2", "255.0.0.0", "10.0.0.1", true);
  const auto results = DryRun(lines, found);
  EXPECT_EQ(DryRunLine(results[0], lines[0]),
            "02:4F:4B:00:00:01  would change  now 10.1.0.1 255.0.0.0 gateway 10.0.0.1  ->  10.2.0.11 255.255.255.0 "
            "gateway 10.2.0.1");
  // The address in brackets is the one the device has at the moment; for a DHCP plan it is shown
  // for information and is not compared.
  EXPECT_EQ(DryRunLine(results[1], lines[1]), "02:4F:4B:00:00:02  unchanged     now DHCP (now 10.1.0.2)");
  EXPECT_EQ(DryRunLine(results[2], lines[2]), "02:4F:4B:00:00:03  not found");
  // For a dry run the summary leaves out the duration, so the 0 ms passed here do not appear.
  EXPECT_EQ(Summary(results, milliseconds(0), true), "3 devices: 1 unchanged, 1 would change, 1 not found");
}

}  // namespace
}  // namespace addpcli
