// Device commands: the locate exchange, the command exchange and their last
// errors. Runs in a private network namespace with a simulator of devices.
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "net_support.h"
#include "reply_builder.h"

namespace {

using addptest::ElapsedMs;
using addptest::Ip;
using addptest::SimpleDevice;
using addptest::TestHandle;
using addptest::ToMac;
using Clock = std::chrono::steady_clock;

const MacAddress kEveryDevice = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// Fixture that adds device 1 to the simulator before each test. Tests send their calls to it
// through mac and alter how it answers through Change.
class Commands : public addptest::SimulatorTest {
 protected:
  void SetUp() override {
    addptest::SimulatorTest::SetUp();
    sim.AddDevice(SimpleDevice(1, "dbps"));
  }
  // The assertion ends only this helper when the device is not found; the calling test is marked
  // as failed but runs on.
  void Change(const std::function<void(devsim::DeviceConfig&)>& change) {
    ASSERT_TRUE(sim.UpdateDevice(SimpleDevice(1).mac, change));
  }
  const MacAddress mac = ToMac(SimpleDevice(1).mac);
};

TEST_F(Commands, GetDeviceInfoReadsTheDevice) {
  TestHandle h;
  ADDPDeviceInfo info{};
  ASSERT_EQ(ADDPGetDeviceInfo(h, &mac, &info), 0);
  EXPECT_EQ(0, std::memcmp(info.macAddress, mac.bytes, 6));
  EXPECT_EQ(info.ipAddress, Ip(192, 168, 7, 1));
  EXPECT_STREQ(info.hostName, "dev-1");
  EXPECT_STREQ(info.productName, "ReriRerure TS 4");  // from the product table
  EXPECT_EQ(info.interfaceAddress, Ip(127, 0, 0, 1));
  EXPECT_EQ(ADDPGetLastError(h), 0);
  EXPECT_EQ(h.Message(), "Operation succeeded");
  // The request asked for this device only.
  const auto requests = sim.Requests();
  // Exactly one request: with a single interface, the discovery for this MAC is the whole
  // exchange, with no second try.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].operation, 1);
  EXPECT_EQ(requests[0].target, SimpleDevice(1).mac);
}

TEST_F(Commands, EveryDeviceAtOnceIsNoTargetAndSendsNothing) {
  TestHandle h;
  ADDPDeviceInfo info{};
  EXPECT_EQ(ADDPGetDeviceInfo(h, &kEveryDevice, &info), -1);
  EXPECT_EQ(ADDPRebootDevice(h, &kEveryDevice, "dbps"), -1);
  // The record was zeroed above, so a size of 0 shows that the refused call did not fill it.
  EXPECT_EQ(info.size, 0u);
  // Gives a datagram sent by mistake time to arrive; without the pause the count could be 0 merely
  // because the check came too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sim.Requests().size(), 0u);
}

// A reply within the one 200 ms wait is taken; a later one is not.
struct TimingCase {
  int replyDelayMs;
  int32_t result;
  int32_t lastError;
  const char* message;
};

class ReplyTiming : public Commands, public testing::WithParamInterface<TimingCase> {};

TEST_P(ReplyTiming, GetDeviceInfo) {
  const TimingCase& c = GetParam();
  Change([&](devsim::DeviceConfig& d) { d.replyDelay = std::chrono::milliseconds(c.replyDelayMs); });
  TestHandle h;
  ADDPDeviceInfo info;
  // A recognisable fill: if the call leaves the record alone, the four bytes of size still read
  // 0x5A5A5A5A. Zeros could not be told from a record that was cleared.
  std::memset(&info, 0x5A, sizeof info);
  const auto start = Clock::now();
  EXPECT_EQ(ADDPGetDeviceInfo(h, &mac, &info), c.result);
  if (c.result != 0) {
    // One 200 ms wait leaves 90 ms of slack under this bound, while a second wait would bring the
    // total to about 400 ms.
    EXPECT_LT(ElapsedMs(start), 290);   // one wait, then give up
    EXPECT_EQ(info.size, 0x5A5A5A5Au);  // left untouched
  }
  EXPECT_EQ(ADDPGetLastError(h), c.lastError);
  EXPECT_EQ(h.Message(), c.message);
}

// The same delays for a command, with the device's success text removed. The undelayed case
// therefore expects an empty message, not the "Operation succeeded" of its parameter; the 300 ms
// case still expects "Operation timed out".
TEST_P(ReplyTiming, Reboot) {
  const TimingCase& c = GetParam();
  Change([&](devsim::DeviceConfig& d) {
    d.replyDelay = std::chrono::milliseconds(c.replyDelayMs);
    d.successMessage = std::nullopt;
  });
  TestHandle h;
  EXPECT_EQ(ADDPRebootDevice(h, &mac, "dbps"), c.result);
  EXPECT_EQ(ADDPGetLastError(h), c.lastError);
  // A reply without a message field leaves the message empty.
  EXPECT_EQ(h.Message(), c.result == 0 ? "" : c.message);
}

INSTANTIATE_TEST_SUITE_P(Delays, ReplyTiming,
                         testing::Values(TimingCase{0, 0, 0, "Operation succeeded"},
                                         TimingCase{300, -2, -2, "Operation timed out"}));

TEST_F(Commands, RebootRepliesWithTheDevicesText) {
  TestHandle h;
  EXPECT_EQ(ADDPRebootDevice(h, &mac, "dbps"), 0);
  EXPECT_EQ(ADDPGetLastError(h), 0);
  EXPECT_EQ(h.Message(), "Operation successful");
  // Operation 5 is the reboot request and operation 1 the discovery that a locate step would send.
  ASSERT_EQ(sim.RequestCount(5), 1u);
  // One interface: the command goes out without a locate step.
  EXPECT_EQ(sim.RequestCount(1), 0u);
}

// Two numbers of the reply go separate ways: the result (1) becomes the return value and the error
// code (5) the last error. They differ here so that mixing them up would show.
TEST_F(Commands, RefusedCommandGivesTheDevicesCodeAndText) {
  Change([](devsim::DeviceConfig& d) {
    d.refusalResult = 1;
    d.refusalErrorCode = 5;
    d.refusalMessage = "Bad root password";
  });
  TestHandle h;
  EXPECT_EQ(ADDPRebootDevice(h, &mac, "wrong"), 1);
  EXPECT_EQ(ADDPGetLastError(h), 5);
  EXPECT_EQ(h.Message(), "Bad root password");
  EXPECT_EQ(ADDPSetDHCP(h, &mac, 1, "wrong"), 1);
  EXPECT_EQ(ADDPSetNetwork(h, &mac, Ip(10, 1, 1, 9), Ip(255, 0, 0, 0), Ip(10, 1, 1, 1), "wrong"), 1);
  EXPECT_EQ(ADDPGetLastError(h), 5);
}

TEST_F(Commands, SetNetworkAndDhcpReachTheDevice) {
  TestHandle h;
  ASSERT_EQ(ADDPSetNetwork(h, &mac, Ip(10, 1, 2, 3), Ip(255, 255, 0, 0), Ip(10, 1, 0, 1), "dbps"), 0);
  auto device = sim.Device(SimpleDevice(1).mac);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->ipAddress, Ip(10, 1, 2, 3));
  EXPECT_EQ(device->subnetMask, Ip(255, 255, 0, 0));
  EXPECT_EQ(device->gatewayAddress, Ip(10, 1, 0, 1));

  // The device has a new IP address by now, yet the command reaches it, since requests name their
  // target by MAC. The value 0x101 does not fit the single enable byte, which must arrive as 1.
  ASSERT_EQ(ADDPSetDHCP(h, &mac, 0x101, "dbps"), 0);
  device = sim.Device(SimpleDevice(1).mac);
  EXPECT_EQ(device->dhcpEnabled, 1);

  // clang-format off
  const std::vector<uint8_t> expectedSetNetwork = {
      0x44, 0x41, 0x5A, 0x4F, 0, 3, 0, 23,  // header
      10, 1, 2, 3,  255, 255, 0, 0,  10, 1, 0, 1,  // address, mask, gateway
      0x02, 0x4F, 0x4B, 0, 0, 1,  // target
      4, 'd', 'b', 'p', 's'};  // password
  // The last header number counts the bytes after the header: 1 + 6 + 1 + 4 = 12 here, and 12 + 6
  // + 1 + 4 = 23 for the network request above. The password is preceded by its length.
  const std::vector<uint8_t> expectedDhcp = {
      0x44, 0x41, 0x5A, 0x4F, 0, 7, 0, 12,  // header
      1,  // enable
      0x02, 0x4F, 0x4B, 0, 0, 1,  // target
      4, 'd', 'b', 'p', 's'};  // password
  // clang-format on
  int seen = 0;
  // The loop compares only the requests it finds, so seen is needed: without it, a command that
  // was never recorded would pass unchecked.
  for (const auto& r : sim.Requests()) {
    if (r.operation == 3) {
      EXPECT_EQ(r.datagram, expectedSetNetwork);
      ++seen;
    }
    if (r.operation == 7) {
      EXPECT_EQ(r.datagram, expectedDhcp);
      ++seen;
    }
  }
  EXPECT_EQ(seen, 2);
}

TEST_F(Commands, SilentDeviceTimesOut) {
  TestHandle h;
  // The device carries out the command but sends no reply, so a time-out does not tell the caller
  // that nothing changed.
  Change([](devsim::DeviceConfig& d) { d.noCommandReply = true; });
  EXPECT_EQ(ADDPSetNetwork(h, &mac, Ip(10, 1, 2, 3), Ip(255, 255, 0, 0), Ip(10, 1, 0, 1), "dbps"), -2);
  EXPECT_EQ(ADDPGetLastError(h), -2);
  EXPECT_EQ(h.Message(), "Operation timed out");
  // The command took effect all the same.
  EXPECT_EQ(sim.Device(SimpleDevice(1).mac)->ipAddress, Ip(10, 1, 2, 3));

  // No simulated device has this MAC. A command and a discovery to it both end in -2, the same
  // result as for a device that keeps silent.
  const MacAddress absent = {{0x02, 0x4F, 0x4B, 0x00, 0x00, 0x77}};
  EXPECT_EQ(ADDPSetDHCP(h, &absent, 1, "dbps"), -2);
  ADDPDeviceInfo info;
  EXPECT_EQ(ADDPGetDeviceInfo(h, &absent, &info), -2);
}

TEST_F(Commands, BadArgumentsLeaveTheLastErrorAsItWas) {
  TestHandle h;
  const MacAddress absent = {{0x02, 0x4F, 0x4B, 0x00, 0x00, 0x77}};
  // Sets a last error of -2, which differs from both 0 and the -1 that the bad calls return, so
  // any overwriting of it would show below.
  ASSERT_EQ(ADDPRebootDevice(h, &absent, "dbps"), -2);  // last error: timed out
  const std::string longest(255, 'p');
  ADDPDeviceInfo info;
  ADDPHandle closed = ADDPOpen(ADDP_MAGIC_DAZO);
  ADDPClose(closed);
  // The time-out above left a request in the simulator's record; clearing it makes the later count
  // cover the bad calls alone.
  sim.ClearRequests();

  EXPECT_EQ(ADDPRebootDevice(h, &mac, nullptr), -1);
  EXPECT_EQ(ADDPRebootDevice(h, nullptr, "dbps"), -1);
  EXPECT_EQ(ADDPGetDeviceInfo(h, nullptr, &info), -1);
  EXPECT_EQ(ADDPGetDeviceInfo(h, &mac, nullptr), -1);
  EXPECT_EQ(ADDPRebootDevice(closed, &mac, "dbps"), -1);
  EXPECT_EQ(ADDPGetDeviceInfo(closed, &mac, &info), -1);
  EXPECT_EQ(ADDPGetLastError(h), -2);
  EXPECT_EQ(h.Message(), "Operation timed out");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sim.Requests().size(), 0u);

  // The longest password is sent; the device refuses it as wrong.
  EXPECT_EQ(ADDPRebootDevice(h, &mac, longest.c_str()), 1);
}

// Uses a scripted responder in place of the simulator, so that it can send replies that are wrong
// in one respect each, followed by a good one.
TEST(CommandReplies, ADatagramThatIsNotTheReplyEndsTheWaitWithTimedOut) {
  const MacAddress mac = {{0x02, 0x4F, 0x4B, 0x00, 0x00, 0x01}};
  const auto good = addptest::ReplyBuilder(6).Mac({0x02, 0x4F, 0x4B, 0x00, 0x00, 0x01}).Field(10, {0}).Build();
  // Field 10 holds three bytes here against one in the good reply; the MAC is the right one, so
  // only the length is wrong.
  const auto badLength =
      addptest::ReplyBuilder(6).Mac({0x02, 0x4F, 0x4B, 0x00, 0x00, 0x01}).Field(10, {0, 0, 0}).Build();
  const auto otherDevice = addptest::ReplyBuilder(6).Mac({0x02, 0x4F, 0x4B, 0x00, 0x00, 0x02}).Field(10, {0}).Build();

  struct Case {
    const char* name;
    // Sent in this order for one request. If the library read on past a bad datagram, the good one
    // behind it would turn the result into 0.
    std::vector<std::vector<uint8_t>> replies;
    int32_t result;
  };
  const Case cases[] = {
      {"reply alone", {good}, 0},
      {"wrong length first", {badLength, good}, -2},
      {"other device first", {otherDevice, good}, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    addptest::Responder responder([&](const std::vector<uint8_t>&) { return c.replies; });
    ASSERT_TRUE(responder.ok());
    TestHandle h;
    const auto start = Clock::now();
    EXPECT_EQ(ADDPRebootDevice(h, &mac, "dbps"), c.result);
    // Staying below the 200 ms wait shows that -2 came from the first datagram and not from the
    // time running out.
    EXPECT_LT(ElapsedMs(start), 190);  // the first datagram ends the wait
    EXPECT_EQ(responder.requests(), 1);
    EXPECT_EQ(ADDPGetLastError(h), c.result == 0 ? 0 : -2);
  }
}

}  // namespace
