// The device sequence of addp apply against the table of outcomes that the
// Python package's addp.commission is tested against too
// (tests/apply_outcomes.txt): the same device behaviour gives the same
// outcome, step, calls, pauses, unconfirmed commands and runs in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "apply_sequence.h"
#include "cli_support.h"

namespace addpcli {
namespace {

// Strips blanks only, so a tab or carriage return stays in the text. A string of nothing but
// blanks gives an empty one: "  a b " has a = 2 and b = 4, which makes substr(2, 3), "a b".
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  const size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// std::getline yields no part after a trailing separator, so "a|b|" gives two parts and not three.
// A row of the table therefore needs some text after its last bar for that cell to count.
std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(Trim(part));
  return parts;
}

// "a b*3" -> a b b b; "-" -> nothing.
std::vector<std::string> Expand(const std::string& s) {
  std::vector<std::string> out;
  if (s == "-") return out;
  for (const std::string& word : Split(s, ' ')) {
    // Two blanks in a row make an empty word, which must not become an entry of its own.
    if (word.empty()) continue;
    const size_t star = word.find('*');
    const int n = star == std::string::npos ? 1 : std::stoi(word.substr(star + 1));
    // Without a star, star is npos and substr(0, npos) is the whole word, taken once. "500*3"
    // gives "500" three times.
    for (int i = 0; i < n; ++i) out.push_back(word.substr(0, star));
  }
  return out;
}

// Keeps each pause as decimal text, so the list compares directly with an expanded cell of the
// table. It ignores the stop request and reports each sleep as completed, so no row can end by an
// interruption here.
class CountingClock : public Clock {
 public:
  Millis Now() override { return now_; }
  bool Sleep(Millis duration, const StopRequest&) override {
    sleeps.push_back(std::to_string(duration.count()));
    now_ += duration;
    return true;
  }
  std::vector<std::string> sleeps;

 private:
  Millis now_{0};
};

// A device whose replies follow the table: each send of a command takes the
// next of its results (the last one for every further send). Settings a set
// command brings wait for a reboot that arrives; after each such reboot the
// device is silent for a number of reads.
class ScriptedDevice : public DeviceLink {
 public:
  int32_t SetNetwork(const MacAddress&, uint32_t ip, uint32_t mask, uint32_t gateway, const char*) override {
    calls.push_back("set-network");
    const std::string result = Next(setResults, setSends);
    // "-2" is a command that arrived but whose reply did not, so its settings wait like those of
    // "0". "lost" also returns -2 but leaves pending alone: the caller sees the same result for
    // both and can tell them apart only by the read-back.
    if (result == "0" || result == "-2") {
      pending = current;
      pending->ipAddress = ip, pending->subnetMask = mask, pending->gatewayAddress = gateway;
      pending->dhcpEnabled = 0;
    }
    return Result(result);
  }
  int32_t SetDhcp(const MacAddress&, const char*) override {
    calls.push_back("dhcp");
    const std::string result = Next(setResults, setSends);
    if (result == "0" || result == "-2") {
      pending = current;
      pending->dhcpEnabled = 1;
    }
    return Result(result);
  }
  int32_t Reboot(const MacAddress&, const char*) override {
    calls.push_back("reboot");
    const std::string result = Next(rebootResults, rebootSends);
    // A reboot that arrives silences the device even when no settings are pending. A lost one
    // changes nothing, and the pending settings go on waiting for the next.
    if (result == "0" || result == "-2") {
      if (pending) current = *pending;
      pending.reset();
      silentLeft = silent;
    }
    return Result(result);
  }
  int32_t GetDeviceInfo(const MacAddress&, ADDPDeviceInfo* info) override {
    calls.push_back("info");
    if (silentLeft > 0) {
      --silentLeft;
      return -2;
    }
    *info = current;
    // Changes only the copy handed out; current keeps the device's real settings.
    if (readBackField == "gateway") info->gatewayAddress = *ParseIpv4(readBackValue);
    if (readBackField == "dhcp") info->dhcpEnabled = static_cast<uint8_t>(std::stoi(readBackValue));
    return 0;
  }
  int32_t LastError() override { return code; }
  std::string LastErrorMessage() override { return message; }

  std::vector<std::string> calls, setResults, rebootResults;
  int32_t code = 0;
  int silent = 0;
  std::string message, readBackField, readBackValue;
  ADDPDeviceInfo current{};

 private:
  // The index stops at the last result: with {"-2", "0"} the sends get -2, 0, 0 and so on. The
  // counters run on through a second run of the sequence. An empty list makes at() throw, so "-"
  // suits only a command that the row does not send.
  static std::string Next(const std::vector<std::string>& results, size_t& sends) {
    const std::string& result = results.at(std::min(sends, results.size() - 1));
    ++sends;
    return result;
  }
  static int32_t Result(const std::string& result) { return result == "lost" ? -2 : std::stoi(result); }

  std::optional<ADDPDeviceInfo> pending;
  size_t setSends = 0, rebootSends = 0;
  int silentLeft = 0;
};

TEST(ApplyOutcomes, TheSequenceGivesEachOutcomeOfTheSharedTable) {
  std::ifstream file(ADDP_APPLY_OUTCOMES);
  ASSERT_TRUE(file) << ADDP_APPLY_OUTCOMES;
  int cases = 0;
  for (std::string line; std::getline(file, line);) {
    if (Trim(line).empty() || Trim(line)[0] == '#') continue;
    const std::vector<std::string> c = Split(line, '|');
    // The cells in order: name, kind of plan, set results, reboot results, silent reads, changed
    // read-back, last error, then the expected outcome, step, calls, pauses, unconfirmed commands,
    // runs and detail. The assertion keeps the indexing below within range.
    ASSERT_EQ(c.size(), 14u) << line;
    const std::string& name = c[0];
    PlanLine plan;
    plan.lineNumber = 1;
    plan.mac = {{0x02, 0x4F, 0x4B, 0x00, 0x00, 0x01}};
    plan.dhcp = c[1] == "dhcp";
    if (!plan.dhcp) {
      plan.ip = *ParseIpv4("10.2.0.5");
      plan.mask = *ParseIpv4("255.255.255.0");
      plan.gateway = *ParseIpv4("10.2.0.1");
    }
    ScriptedDevice device;
    device.current.presentFields =
        ADDP_FIELD_MAC | ADDP_FIELD_IP | ADDP_FIELD_MASK | ADDP_FIELD_GATEWAY | ADDP_FIELD_DHCP;
    device.current.ipAddress = *ParseIpv4("10.1.0.1");
    device.current.subnetMask = *ParseIpv4("255.0.0.0");
    device.current.gatewayAddress = *ParseIpv4("10.0.0.1");
    const ADDPDeviceInfo before = device.current;  // what the search found
    device.setResults = Expand(c[2]);
    device.rebootResults = Expand(c[3]);
    device.silent = std::stoi(c[4]);
    if (c[5] != "-") {
      device.readBackField = c[5].substr(0, c[5].find('='));
      device.readBackValue = c[5].substr(c[5].find('=') + 1);
    }
    if (c[6] != "-") {
      // Splits at the first colon, so the message itself may contain more of them.
      device.code = std::stoi(c[6].substr(0, c[6].find(':')));
      device.message = c[6].substr(c[6].find(':') + 1);
    }
    CountingClock clock;
    StopRequest stop;
    // before is a copy, so it still holds the old settings after a reboot has changed
    // device.current.
    const DeviceResult r = RunDeviceSequence(plan, "pw", device, clock, stop, SequenceTiming{}, &before);
    EXPECT_STREQ(OutcomeKey(r.outcome), c[7].c_str()) << name;
    EXPECT_STREQ(StepKey(r.step), c[8].c_str()) << name;
    EXPECT_EQ(device.calls, Expand(c[9])) << name;
    EXPECT_EQ(clock.sleeps, Expand(c[10])) << name;
    if (r.outcome == Outcome::kRefused) {
      EXPECT_EQ(r.errorCode, device.code) << name;
      EXPECT_EQ(r.message, device.message) << name;
    }
    std::vector<std::string> unconfirmed;
    if (r.commandUnconfirmed) unconfirmed.push_back("command");
    if (r.rebootUnconfirmed) unconfirmed.push_back("reboot");
    EXPECT_EQ(unconfirmed, Expand(c[11])) << name;
    EXPECT_EQ(r.runs, std::stoi(c[12])) << name;
    // "-" leaves the detail unchecked; it does not mean an empty one.
    if (c[13] != "-") {
      EXPECT_EQ(r.detail, c[13]) << name;
    }
    ++cases;
  }
  // A table with nothing but comments would otherwise pass without testing anything.
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace addpcli
