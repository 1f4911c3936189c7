// addp watch's picture of the devices and its loop on a clock of the
// test's own, the problem codes, the filters and the text widths of the
// tables, without network.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

#include "cli_support.h"
#include "device_view.h"
#include "problems.h"
#include "text_width.h"
#include "watch.h"

namespace addpcli {
namespace {

using namespace std::chrono_literals;

uint32_t Ip(const char* text) { return inet_addr(text); }

// A device record as the library gives it: MAC 02:4F:4B:00:00:<last>,
// answered through `via`.
ADDPDeviceInfo Device(uint8_t last, const char* ip, const char* mask = "255.255.255.0", const char* gateway = nullptr,
                      bool dhcp = false, const char* via = "192.168.1.10") {
  ADDPDeviceInfo d{};
  const uint8_t mac[6] = {0x02, 0x4F, 0x4B, 0x00, 0x00, last};
  std::memcpy(d.macAddress, mac, 6);
  d.presentFields = ADDP_FIELD_MAC | ADDP_FIELD_DHCP;
  d.dhcpEnabled = dhcp ? 1 : 0;
  if (ip) d.presentFields |= ADDP_FIELD_IP, d.ipAddress = Ip(ip);
  if (mask) d.presentFields |= ADDP_FIELD_MASK, d.subnetMask = Ip(mask);
  if (gateway) d.presentFields |= ADDP_FIELD_GATEWAY, d.gatewayAddress = Ip(gateway);
  d.interfaceAddress = Ip(via);
  return d;
}

const HostAddresses kHost = {{"eth0", Ip("192.168.1.10"), Ip("255.255.255.0")},
                             {"eth0", Ip("172.16.0.1"), Ip("255.255.0.0")},
                             {"eth1", Ip("10.0.0.10"), Ip("255.0.0.0")}};

// "changed 02 192.168.1.20 [ipAddress] {address-in-use}", events joined by "; ".
std::string Summary(const std::vector<WatchEvent>& events) {
  std::string out;
  for (const WatchEvent& e : events) {
    char mac[4];
    std::snprintf(mac, sizeof mac, "%02X", e.device.macAddress[5]);
    std::string changed;
    for (const std::string& c : e.changed) changed += (changed.empty() ? "" : " ") + c;
    out += (out.empty() ? "" : "; ") + std::string(WatchEventName(e.kind)) + " " + mac + " " +
           FormatIpv4(e.device.ipAddress) + " [" + changed + "] {" + ProblemCodeList(e.problems) + "}";
  }
  return out;
}

// One step of a scenario: an answer, or (no answer) the end of a round,
// and the events it must give.
struct Step {
  std::optional<ADDPDeviceInfo> answer;
  std::string events;
};
const std::optional<ADDPDeviceInfo> kEndRound;

void Play(const std::vector<Step>& steps, const HostAddresses& host = kHost) {
  DevicePicture picture;
  const WallTime t0{};
  EXPECT_EQ(Summary(picture.SetHostAddresses(host, t0)), "");
  for (size_t i = 0; i < steps.size(); ++i) {
    const WallTime now = t0 + std::chrono::seconds(i);
    const auto events = steps[i].answer ? picture.Answer(*steps[i].answer, now) : picture.EndRound(now);
    EXPECT_EQ(Summary(events), steps[i].events) << "step " << i;
  }
}

TEST(WatchPicture, ADeviceAppearsChangesMissesRoundsAndReturns) {
  const auto a = Device(1, "192.168.1.20");
  // clang-format off
  Play({
      {a, "found 01 192.168.1.20 [] {}"},
      {a, ""},                                   // the same answer again
      {kEndRound, ""},
      {Device(1, "192.168.1.21"), "changed 01 192.168.1.21 [ipAddress] {}"},
      {kEndRound, ""},
      {kEndRound, ""},                           // silent: one round missed
      {kEndRound, ""},                           // two
      // back from its reboot before the third: changed, never gone
      {Device(1, "192.168.1.22", "255.255.0.0", "192.168.1.1"),
       "changed 01 192.168.1.22 [ipAddress subnetMask gatewayAddress] {}"},
      {kEndRound, ""},
      {kEndRound, ""},
      {kEndRound, ""},
      {kEndRound, "gone 01 192.168.1.22 [] {}"},  // the third round in a row without an answer
      {kEndRound, ""},                           // gone once
      // back after it was gone: found, with what differs from then
      {Device(1, "192.168.1.30", "255.255.0.0", "192.168.1.1", true),
       "found 01 192.168.1.30 [ipAddress dhcpEnabled] {}"},
  });
  // clang-format on
}

TEST(WatchPicture, TwoDevicesTakingOneAddressAreBothFlagged) {
  const auto a = Device(1, "192.168.1.20"), b = Device(2, "192.168.1.20");
  // clang-format off
  Play({
      {a, "found 01 192.168.1.20 [] {}"},
      {Device(2, "192.168.1.21"), "found 02 192.168.1.21 [] {}"},
      {b, "changed 02 192.168.1.20 [ipAddress problems] {address-in-use}; "
          "changed 01 192.168.1.20 [problems] {address-in-use}"},
      {kEndRound, ""},
      {a, ""},
      {kEndRound, ""},
      {a, ""},
      {kEndRound, ""},
      {a, ""},
      // b has missed three rounds: gone, and a's address is its own again
      {kEndRound, "gone 02 192.168.1.20 [] {address-in-use}; changed 01 192.168.1.20 [problems] {}"},
      // a device new to the watch that takes a's address
      {Device(3, "192.168.1.20"), "found 03 192.168.1.20 [] {address-in-use}; "
                                  "changed 01 192.168.1.20 [problems] {address-in-use}"},
      // a third on it: only its own event, the others' codes stay as they are
      {Device(4, "192.168.1.20"), "found 04 192.168.1.20 [] {address-in-use}"},
  });
  // clang-format on
}

TEST(WatchPicture, ABatchOfAnswersIsJudgedAsAWhole) {
  DevicePicture picture;
  const WallTime t{};
  picture.SetHostAddresses(kHost, t);
  // Two new devices on one address in one wait: each found with the
  // problem, no separate change for the first.
  EXPECT_EQ(
      Summary(picture.Answers({Device(1, "192.168.1.20"), Device(2, "192.168.1.20"), Device(1, "192.168.1.20")}, t)),
      "found 01 192.168.1.20 [] {address-in-use}; found 02 192.168.1.20 [] {address-in-use}");
  EXPECT_EQ(Summary(picture.Answers({Device(2, "192.168.1.20"), Device(1, "192.168.1.20")}, t)), "");
}

TEST(WatchPicture, ADeviceHeardOnTwoInterfacesKeepsToItsFirst) {
  const auto home = Device(1, "192.168.1.20"),
             other = Device(1, "192.168.1.20", "255.255.255.0", nullptr, false, "10.0.0.10");
  // clang-format off
  Play({
      {home, "found 01 192.168.1.20 [] {}"},
      {other, ""},  // alive, but its record and problems stay with eth0's answer
      {kEndRound, ""},
      {home, ""},
      {other, ""},
      {kEndRound, ""},
      {other, ""},  // a whole round heard through eth1 only: it moves there
      {kEndRound, "changed 01 192.168.1.20 [interfaceAddress problems] {off-subnet}"},
      {other, ""},
      {kEndRound, ""},
  });
  // clang-format on
}

TEST(WatchPicture, HostAddressesChangingTurnOffSubnetOnAndOff) {
  DevicePicture picture;
  const WallTime t{};
  picture.SetHostAddresses({{"eth0", Ip("192.168.1.10"), Ip("255.255.255.0")}}, t);
  EXPECT_EQ(Summary(picture.Answer(Device(1, "192.168.2.20"), t)), "found 01 192.168.2.20 [] {off-subnet}");
  EXPECT_EQ(Summary(picture.SetHostAddresses({{"eth0", Ip("192.168.1.10"), Ip("255.255.0.0")}}, t)),
            "changed 01 192.168.2.20 [problems] {}");
  EXPECT_EQ(Summary(picture.SetHostAddresses({{"eth0", Ip("192.168.1.10"), Ip("255.255.0.0")}}, t)), "");
}

// A filter shows an event when the device matches it before or after:
// the mended device is seen leaving --problems, the one readdressed out of
// --subnet too.
TEST(WatchPicture, FiltersShowTheEventsOfDevicesEnteringOrLeavingThem) {
  DevicePicture picture;
  const WallTime t{};
  picture.SetHostAddresses(kHost, t);
  DeviceFilter problems, subnet;
  problems.problemsOnly = true;
  std::string error;
  ASSERT_TRUE(AddFilterOption(kOptionSubnet, "192.168.1.0/24", &subnet, &error));
  struct Case {
    ADDPDeviceInfo answer;
    bool byProblems, bySubnet;
  };
  // clang-format off
  const Case cases[] = {
      {Device(1, "10.1.0.5"), true, false},      // found off-subnet
      {Device(1, "192.168.1.30"), true, true},   // mended, into the subnet
      {Device(1, "192.168.1.31"), false, true},  // a change inside the subnet, no problem either side
      {Device(1, "172.16.0.9", "255.255.0.0"), false, true},  // out of the subnet, on eth0's second address
      {Device(1, "172.16.0.10", "255.255.0.0"), false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const auto events = picture.Answer(c.answer, t);
    ASSERT_EQ(events.size(), 1u) << FormatIpv4(c.answer.ipAddress);
    EXPECT_EQ(FilterShows(problems, events[0]), c.byProblems) << FormatIpv4(c.answer.ipAddress);
    EXPECT_EQ(FilterShows(subnet, events[0]), c.bySubnet) << FormatIpv4(c.answer.ipAddress);
  }
}

// ---- the loop, on a clock that moves only when the loop waits

class ScriptedNetwork : public WatchSource, public WatchClock {
 public:
  std::map<int, std::vector<ADDPDeviceInfo>> answersInRound;  // round (from 1) -> answers
  int stopInRound = 0;                                        // WaitUntil says stop in this round
  int failInRound = 0;                                        // StartRound fails in this round
  std::vector<std::chrono::steady_clock::duration> roundStarts;
  int round = 0, roundsEnded = 0;

  bool StartRound(std::string* error) override {
    ++round;
    if (round == failInRound) {
      *error = "no socket";
      return false;
    }
    roundStarts.push_back(now_ - std::chrono::steady_clock::time_point{});
    pending_ = answersInRound[round];
    now_ += 50ms;  // starting a search takes a moment
    return true;
  }
  void EndRound() override {
    ++roundsEnded;
    now_ += 150ms;  // so does stopping it
  }
  std::vector<ADDPDeviceInfo> TakeAnswers() override { return std::exchange(pending_, {}); }
  HostAddresses HostAddressesNow() override { return kHost; }
  std::chrono::steady_clock::time_point Now() override { return now_; }
  WallTime WallNow() override { return WallTime{} + (now_ - std::chrono::steady_clock::time_point{}); }
  bool WaitUntil(std::chrono::steady_clock::time_point until) override {
    if (round == stopInRound) return false;
    now_ = until;
    return true;
  }

 private:
  std::chrono::steady_clock::time_point now_{};
  std::vector<ADDPDeviceInfo> pending_;
};

class RecordingSink : public WatchSink {
 public:
  std::vector<std::pair<WallTime, std::string>> events;
  std::vector<bool> nothingYet;
  void Events(const std::vector<WatchEvent>& list, const DevicePicture&) override {
    for (const WatchEvent& e : list) events.emplace_back(e.time, Summary({e}));
  }
  void RoundEnded(int, const DevicePicture&, bool nothing) override { nothingYet.push_back(nothing); }
};

TEST(WatchLoop, RoundsKeepTheIntervalAndASilentDeviceGoesAfterThree) {
  ScriptedNetwork net;
  net.answersInRound[1] = {Device(1, "192.168.1.20")};
  net.answersInRound[2] = {Device(1, "192.168.1.20")};
  RecordingSink sink;
  std::string error;
  EXPECT_EQ(RunWatchLoop(net, net, sink, 3s, &error, 6), kExitOk);
  // One search a round, every 3 s: the 150 ms that stopping one takes
  // delays the next but does not add up.
  const std::vector<std::chrono::steady_clock::duration> starts = {0s, 3150ms, 6150ms, 9150ms, 12150ms, 15150ms};
  EXPECT_EQ(net.roundStarts, starts);
  EXPECT_EQ(net.roundsEnded, 6);
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].second, "found 01 192.168.1.20 [] {}");
  EXPECT_EQ(sink.events[0].first, WallTime{} + 50ms);
  // Silent in rounds 3, 4 and 5: gone when round 5 ends.
  EXPECT_EQ(sink.events[1].second, "gone 01 192.168.1.20 [] {}");
  EXPECT_EQ(sink.events[1].first, WallTime{} + 15s + 150ms);
  EXPECT_EQ(sink.nothingYet, std::vector<bool>(6, false));
}

TEST(WatchLoop, NothingAnsweringIsSaidAndCtrlCOrAFailedStartEndsIt) {
  ScriptedNetwork silent;
  silent.stopInRound = 3;
  RecordingSink sink;
  std::string error;
  EXPECT_EQ(RunWatchLoop(silent, silent, sink, 1s, &error), kExitOk);
  EXPECT_EQ(sink.nothingYet, std::vector<bool>({true, true}));
  EXPECT_EQ(silent.roundsEnded, 3) << "the search of the round Ctrl-C ended was not stopped";
  EXPECT_TRUE(sink.events.empty());

  ScriptedNetwork broken;
  broken.failInRound = 2;
  EXPECT_EQ(RunWatchLoop(broken, broken, sink, 1s, &error), kExitLocalError);
  EXPECT_EQ(error, "no socket");
}

TEST(WatchOutput, EventLineAndTableMarks) {
  DevicePicture picture;
  const WallTime t = WallTime{} + 1500ms;
  picture.SetHostAddresses(kHost, t);
  const auto found = picture.Answer(Device(1, "10.9.0.1"), t);
  ASSERT_EQ(found.size(), 1u);
  const std::string line = WatchEventJson(found[0]);
  EXPECT_EQ(line.rfind("{\"event\": \"found\", \"time\": \"1970-01-01T00:00:01.500Z\", \"device\": {\"mac\": "
                       "\"02:4F:4B:00:00:01\", \"interfaceAddress\": \"192.168.1.10\", \"ipAddress\": \"10.9.0.1\", ",
                       0),
            0u)
      << line;
  EXPECT_NE(line.find("\"advisory\": null}, \"changed\": [], \"problems\": [{\"code\": \"off-subnet\", \"text\": "
                      "\"10.9.0.1 is on none of the subnets of interface 192.168.1.10 (192.168.1.0/24)\"}]}"),
            std::string::npos)
      << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);

  picture.Answer(Device(2, "192.168.1.21"), t);
  const auto rows = [&](WallTime now, const DeviceFilter& filter = {}) {
    std::string out;
    for (const WatchFrameLine& l : WatchFrame(picture, filter, now, "status", {}))
      if (l.text.find("  02:4F:4B") == 1) out += l.text.substr(0, 20) + "|";
    return out;
  };
  EXPECT_EQ(rows(t), "+  02:4F:4B:00:00:01|+  02:4F:4B:00:00:02|");
  EXPECT_EQ(rows(t + 11s), "   02:4F:4B:00:00:01|   02:4F:4B:00:00:02|");
  DeviceFilter problemsOnly;
  problemsOnly.problemsOnly = true;
  EXPECT_EQ(rows(t, problemsOnly), "+  02:4F:4B:00:00:01|");
  picture.Answer(Device(2, "192.168.1.22"), t + 20s);
  for (int i = 0; i < 4; ++i) {  // the round both answered in, then three without 01
    picture.Answer(Device(2, "192.168.1.22"), t + 20s);
    picture.EndRound(t + 20s);
  }
  EXPECT_EQ(rows(t + 25s), "-  02:4F:4B:00:00:01|*  02:4F:4B:00:00:02|");
  EXPECT_EQ(rows(t + 90s), "   02:4F:4B:00:00:02|") << "a gone row stays a minute, then goes";
}

// ---- problems

TEST(Problems, EachCodeFromTheSettingsThatCauseIt) {
  struct Case {
    const char* what;
    std::vector<ADDPDeviceInfo> devices;
    std::vector<std::string> codes;  // one entry a device
  };
  ADDPDeviceInfo noIp = Device(1, nullptr);
  ADDPDeviceInfo unknownVia = Device(1, "10.9.9.9", "255.255.255.0", nullptr, false, "192.168.77.1");
  // clang-format off
  const Case cases[] = {
      {"fits", {Device(1, "192.168.1.20", "255.255.255.0", "192.168.1.1")}, {""}},
      {"another subnet", {Device(1, "10.1.0.5")}, {"off-subnet"}},
      {"second address of its interface", {Device(1, "172.16.5.5", "255.255.0.0")}, {""}},
      {"only another interface's subnet", {Device(1, "10.2.3.4", "255.0.0.0")}, {"off-subnet"}},
      {"through an interface that went away", {unknownVia}, {""}},
      {"link-local", {Device(1, "169.254.7.8", "255.255.0.0")}, {"off-subnet,link-local"}},
      {"DHCP on, no address", {Device(1, "0.0.0.0", "0.0.0.0", nullptr, true)}, {"no-address"}},
      {"fixed 0.0.0.0", {Device(1, "0.0.0.0", "255.255.255.0")}, {"off-subnet"}},
      {"gateway elsewhere", {Device(1, "192.168.1.20", "255.255.255.0", "192.168.2.1")}, {"gateway-off-subnet"}},
      {"no gateway", {Device(1, "192.168.1.20", "255.255.255.0", "0.0.0.0")}, {""}},
      {"no address sent", {noIp}, {""}},
      {"two share an address", {Device(1, "192.168.1.20"), Device(2, "192.168.1.20"), Device(3, "192.168.1.21")},
       {"address-in-use", "address-in-use", ""}},
      {"one device answering twice", {Device(1, "192.168.1.20"), Device(1, "192.168.1.20")}, {"", ""}},
      {"two without an address", {Device(1, "0.0.0.0", "0.0.0.0", nullptr, true),
                                  Device(2, "0.0.0.0", "0.0.0.0", nullptr, true)}, {"no-address", "no-address"}},
      {"all at once", {Device(1, "169.254.1.1", "255.255.0.0", "10.0.0.1"), Device(2, "169.254.1.1", "255.255.0.0")},
       {"off-subnet,address-in-use,link-local,gateway-off-subnet", "off-subnet,address-in-use,link-local"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::vector<Problems> found = FindProblems(c.devices, kHost);
    ASSERT_EQ(found.size(), c.devices.size()) << c.what;
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(ProblemCodeList(found[i]), c.codes[i]) << c.what;
  }
  // The texts name what is wrong; they carry no comma (they go into a CSV comment).
  const auto shared =
      FindProblems({Device(1, "192.168.1.20", "255.255.255.0", "10.0.0.1"), Device(2, "192.168.1.20")}, kHost);
  EXPECT_EQ(shared[0][0].text, "02:4F:4B:00:00:02 also answers with 192.168.1.20");
  EXPECT_EQ(shared[0][1].text, "gateway 10.0.0.1 is outside its subnet 192.168.1.0/24");
  const auto three =
      FindProblems({Device(1, "192.168.1.20"), Device(2, "192.168.1.20"), Device(3, "192.168.1.20")}, kHost);
  EXPECT_EQ(three[1][0].text, "02:4F:4B:00:00:01 and 02:4F:4B:00:00:03 also answer with 192.168.1.20");
  EXPECT_EQ(ProblemsJson(shared[1]),
            "[{\"code\": \"address-in-use\", \"text\": \"02:4F:4B:00:00:01 also answers with 192.168.1.20\"}]");
}

TEST(Problems, PrefixLengths) {
  const std::pair<const char*, int> cases[] = {{"255.255.255.0", 24},   {"255.0.0.0", 8},      {"0.0.0.0", 0},
                                               {"255.255.255.255", 32}, {"255.255.254.0", 23}, {"255.0.255.0", -1}};
  for (const auto& [mask, prefix] : cases) EXPECT_EQ(PrefixLength(Ip(mask)), prefix) << mask;
}

// ---- filters

TEST(DeviceFilters, EachKindAndTheirCombination) {
  const auto lab = [] {
    ADDPDeviceInfo d = Device(0x21, "10.1.2.3", "255.0.0.0");
    d.presentFields |= ADDP_FIELD_PRODUCT_NAME;
    std::strcpy(d.productName, "Dazo One SP");
    return d;
  }();
  const Problems none, one = {{ProblemCode::kOffSubnet, "x"}};
  struct Case {
    std::vector<std::pair<int, const char*>> options;
    bool matches;
  };
  // clang-format off
  const Case cases[] = {
      {{}, true},
      {{{kOptionMac, "02:4f:4b:00:00:21"}}, true},
      {{{kOptionMac, "02:4F:4B:00:00:22"}}, false},
      {{{kOptionMac, "02:4F:4B:00:00:22"}, {kOptionMac, "02-4F-4B-00-00-21"}}, true},  // either
      {{{kOptionSubnet, "10.1.0.0/16"}}, true},
      {{{kOptionSubnet, "10.1.9.9/16"}}, true},  // host bits dropped
      {{{kOptionSubnet, "10.2.0.0/16"}}, false},
      {{{kOptionSubnet, "0.0.0.0/0"}}, true},
      {{{kOptionSubnet, "10.1.2.3/32"}}, true},
      {{{kOptionProduct, "one sp"}}, true},
      {{{kOptionProduct, "TS 4"}}, false},
      {{{kOptionProduct, "dazo"}, {kOptionSubnet, "10.2.0.0/16"}}, false},  // every kind must match
      {{{kOptionProblems, nullptr}}, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    DeviceFilter filter;
    std::string error, joined;
    for (const auto& [option, value] : c.options) {
      ASSERT_TRUE(AddFilterOption(option, value, &filter, &error)) << error;
      joined += std::to_string(option) + "=" + (value ? value : "") + " ";
    }
    EXPECT_EQ(filter.Matches(lab, none), c.matches) << joined;
  }
  DeviceFilter problems;
  problems.problemsOnly = true;
  EXPECT_TRUE(problems.Matches(lab, one));

  const std::pair<int, const char*> bad[] = {{kOptionMac, "02:4F:4B:00:00"}, {kOptionSubnet, "10.0.0.0"},
                                             {kOptionSubnet, "10.0.0.0/33"}, {kOptionSubnet, "10.0.0/8"},
                                             {kOptionSubnet, "10.0.0.0/8x"}, {kOptionProduct, ""}};
  for (const auto& [option, value] : bad) {
    DeviceFilter filter;
    std::string error;
    EXPECT_FALSE(AddFilterOption(option, value, &filter, &error)) << value;
    EXPECT_FALSE(error.empty());
  }
}

// ---- widths on the terminal

TEST(TextWidth, CountsColumnsNotBytes) {
  const std::pair<std::string, size_t> cases[] = {
      {"oku-01", 6},
      {"Zażółć", 6},            // two-byte letters
      {"東京-box", 8},          // wide CJK
      {"e\xcc\x81", 1},         // e and a combining acute accent
      {"\xf0\x9f\x98\x80", 2},  // an emoji
      {"\xff\xfe", 2},          // bytes that are not UTF-8: a column each
      {"\xef\xbc\xa1", 2},      // fullwidth A
      {"a\xe2\x80\x8b"
       "b",
       2},  // zero-width space
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(DisplayWidth(text), width) << text;
  EXPECT_EQ(FitToWidth("東京x", 3), "東");
  EXPECT_EQ(FitToWidth("e\xcc\x81x", 1), "e\xcc\x81");
  EXPECT_EQ(FitToWidth("abc", 10), "abc");
  EXPECT_EQ(PadToWidth("東", 4), "東  ");
}

TEST(TextWidth, TableColumnsLineUpOnTheTerminal) {
  TextTable table({"Host name", "Product"});
  table.AddRow({"zażółć-東京", "TS 4"});
  table.AddRow({"plain", "TS 2"});
  const std::vector<std::string> lines = table.Lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    const size_t product = line.find(line == lines[0] ? "Product" : "TS");
    EXPECT_EQ(DisplayWidth(line.substr(0, product)), 13u) << line;  // widest cell (11) and two spaces
    EXPECT_NE(line.back(), ' ');
  }
}

}  // namespace
}  // namespace addpcli
