// What a simulated device does with requests, without sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "device_file.h"
#include "device_model.h"

namespace devsim {
namespace {

using namespace std::chrono_literals;
using Clock = DeviceModel::Clock;

// Drives one simulated device with encoded requests and checks its replies and its configuration.
// Send parses a datagram and hands it to the device with a chosen time, and Only unpacks a single
// expected reply. Because time is an argument, the reboot silence is tested to the millisecond
// without sleeping. The DeviceFile tests at the end need no device: they parse configuration text
// into DeviceConfig values and compare the error messages.
const Mac kMac = {0x02, 0x4F, 0x4B, 0x00, 0x00, 0x07};
// Differs from kMac in the last byte only, so a comparison that skips part of the address would be
// noticed.
const Mac kOther = {0x02, 0x4F, 0x4B, 0x00, 0x00, 0x08};

// GoogleTest builds a new fixture object for each test, so configuration changes and a running
// reboot do not carry over to the next one.
class DeviceModelTest : public testing::Test {
 protected:
  DeviceModelTest() : device_(MakeConfig()) {}

  // DHCP starts switched on so that a command that turns it off has a visible effect. Tests also
  // call this again to get the starting values for comparison.
  static DeviceConfig MakeConfig() {
    DeviceConfig c = MakeFullDevice(7, "secret");
    c.mac = kMac;
    c.dhcpEnabled = 1;
    c.rebootSilence = 3000ms;
    return c;
  }

  // An empty result means the device stayed silent. The request must parse even when its magic is
  // foreign, so in that case the silence is the decision of the device model and not of the
  // parser.
  std::vector<Datagram> Send(const std::vector<uint8_t>& datagram, Clock::time_point at) {
    auto request = wire::ParseRequest(datagram);
    EXPECT_TRUE(request);
    return device_.Handle(*request, at);
  }

  // The size check alone would let the test run on, so at() is used: with no reply it throws,
  // which GoogleTest reports as a failure, instead of reading past the end.
  static wire::Reply Only(const std::vector<Datagram>& replies) {
    EXPECT_EQ(replies.size(), 1u);
    auto reply = wire::ParseReply(*replies.at(0));
    EXPECT_TRUE(reply);
    return *reply;
  }

  DeviceModel device_;
  Clock::time_point t0_ = Clock::now();
};

TEST_F(DeviceModelTest, AnswersDiscoveryForEveryoneAndForItsOwnMacOnly) {
  EXPECT_EQ(Only(Send(wire::EncodeDiscovery(wire::kAllDevices), t0_)).operation, wire::kDiscoveryReply);
  EXPECT_EQ(Only(Send(wire::EncodeDiscovery(kMac), t0_)).Find(wire::kFieldMac)->value,
            std::vector<uint8_t>(kMac.begin(), kMac.end()));
  EXPECT_TRUE(Send(wire::EncodeDiscovery(kOther), t0_).empty());
  EXPECT_TRUE(Send(wire::EncodeDiscovery(wire::kAllDevices, 0x11223344), t0_).empty()) << "foreign magic";
}

TEST_F(DeviceModelTest, WrongPasswordIsRefusedAndChangesNothing) {
  // "Secret" differs from the configured "secret" only in the case of one letter, so this also
  // shows that passwords are compared with case.
  const auto reply = Only(
      Send(wire::EncodeSetNetwork(kMac, inet_addr("10.9.9.9"), inet_addr("255.0.0.0"), inet_addr("10.0.0.1"), "Secret"),
           t0_));
  EXPECT_EQ(reply.operation, wire::kSetNetworkReply);
  EXPECT_EQ(reply.NumberOf(wire::kFieldResult), 1u);
  EXPECT_EQ(reply.NumberOf(wire::kFieldErrorCode), 1u);
  EXPECT_EQ(reply.TextOf(wire::kFieldResultMessage), "Invalid password");
  EXPECT_EQ(device_.config().ipAddress, MakeConfig().ipAddress);
  EXPECT_EQ(device_.config().dhcpEnabled, 1);

  // A refused reboot does not silence the device either.
  Only(Send(wire::EncodeReboot(kMac, ""), t0_));
  // One millisecond lies well inside the 3000 ms silence, so a reboot that had been accepted would
  // show here.
  EXPECT_FALSE(device_.Rebooting(t0_ + 1ms));
}

TEST_F(DeviceModelTest, SetNetworkAppliesAddressesAndSwitchesDhcpOff) {
  const auto reply = Only(Send(
      wire::EncodeSetNetwork(kMac, inet_addr("10.9.9.9"), inet_addr("255.255.0.0"), inet_addr("10.9.0.1"), "secret"),
      t0_));
  EXPECT_EQ(reply.operation, wire::kSetNetworkReply);
  EXPECT_EQ(reply.NumberOf(wire::kFieldResult), 0u);
  // A successful reply leaves the error code out altogether, whereas the refused one above carries
  // it with the value 1.
  EXPECT_EQ(reply.Find(wire::kFieldErrorCode), nullptr);
  EXPECT_EQ(reply.TextOf(wire::kFieldResultMessage), "Operation successful");

  // The new values are read back through discovery, which shows that they reach later replies and
  // not just the stored configuration.
  const auto next = Only(Send(wire::EncodeDiscovery(kMac), t0_ + 1ms));
  EXPECT_EQ(next.Find(wire::kFieldIp)->value, std::vector<uint8_t>({10, 9, 9, 9}));
  EXPECT_EQ(next.Find(wire::kFieldMask)->value, std::vector<uint8_t>({255, 255, 0, 0}));
  EXPECT_EQ(next.Find(wire::kFieldGateway)->value, std::vector<uint8_t>({10, 9, 0, 1}));
  EXPECT_EQ(next.NumberOf(wire::kFieldDhcp), 0u);
}

TEST_F(DeviceModelTest, DhcpCommandSetsTheDhcpFlag) {
  // With the flag unset, the command has to create the value, not merely change it.
  device_.config().dhcpEnabled.reset();  // a device that did not report it
  Only(Send(wire::EncodeSetDhcp(kMac, 1, "secret"), t0_));
  EXPECT_EQ(Only(Send(wire::EncodeDiscovery(kMac), t0_)).NumberOf(wire::kFieldDhcp), 1u);
  Only(Send(wire::EncodeSetDhcp(kMac, 0, "secret"), t0_));
  EXPECT_EQ(device_.config().dhcpEnabled, 0);
}

TEST_F(DeviceModelTest, RebootAnswersThenStaysSilentForItsSilence) {
  EXPECT_EQ(Only(Send(wire::EncodeReboot(kMac, "secret"), t0_)).NumberOf(wire::kFieldResult), 0u);
  // The silence covers the start up to but not including its end: 2999 ms is still silent, 3000 ms
  // is answered.
  EXPECT_TRUE(Send(wire::EncodeDiscovery(wire::kAllDevices), t0_ + 2999ms).empty());
  // This second reboot must not restart the silence. If it did, the device would be quiet until 1
  // s + 3 s = 4 s and the check at 3000 ms would fail.
  EXPECT_TRUE(Send(wire::EncodeReboot(kMac, "secret"), t0_ + 1s).empty());
  EXPECT_EQ(Send(wire::EncodeDiscovery(kMac), t0_ + 3000ms).size(), 1u);
}

TEST_F(DeviceModelTest, CommandsNameOneDevice) {
  // The address for all devices is good for discovery only; a command sent to it is ignored even
  // with the right password.
  EXPECT_TRUE(Send(wire::EncodeReboot(wire::kAllDevices, "secret"), t0_).empty());
  EXPECT_TRUE(Send(wire::EncodeReboot(kOther, "secret"), t0_).empty());
  EXPECT_FALSE(device_.Rebooting(t0_));
}

// All steps use the same device, so their order matters. Settings that would disturb later steps
// are put back, while others, such as the missing success message, stay in force to the end.
TEST_F(DeviceModelTest, Knobs) {
  device_.config().duplicateReplies = 2;
  // The number counts extra copies: one reply plus two duplicates makes three.
  EXPECT_EQ(Send(wire::EncodeDiscovery(wire::kAllDevices), t0_).size(), 3u);
  device_.config().duplicateReplies = 0;

  // With 2, the first two unicast discoveries go unanswered and the third gets a reply. The
  // broadcast in between is answered at once and does not move the count.
  device_.config().answerDiscoveryAfter = 2;
  EXPECT_TRUE(Send(wire::EncodeDiscovery(kMac), t0_).empty());
  EXPECT_EQ(Send(wire::EncodeDiscovery(wire::kAllDevices), t0_).size(), 1u) << "only unicast ones are counted";
  EXPECT_TRUE(Send(wire::EncodeDiscovery(kMac), t0_).empty());
  EXPECT_EQ(Send(wire::EncodeDiscovery(kMac), t0_).size(), 1u);

  device_.config().noCommandReply = true;
  EXPECT_TRUE(Send(wire::EncodeSetDhcp(kMac, 0, "secret"), t0_).empty());
  EXPECT_EQ(device_.config().dhcpEnabled, 0) << "applied without a reply";
  device_.config().noCommandReply = false;

  device_.config().successMessage.reset();
  const auto bare = Only(Send(wire::EncodeSetDhcp(kMac, 1, "secret"), t0_));
  // An unset message is left out of the reply, which leaves two fields.
  EXPECT_EQ(bare.fields.size(), 2u);

  device_.config().malformed = Malformed::WrongOperation;
  // The bad password keeps the device from rebooting, so it still answers; the refusal then
  // carries the operation code of a DHCP reply.
  EXPECT_EQ(Only(Send(wire::EncodeReboot(kMac, "bad"), t0_)).operation, wire::kSetDhcpReply);

  device_.config().noReply = true;
  EXPECT_TRUE(Send(wire::EncodeDiscovery(wire::kAllDevices), t0_).empty());
  EXPECT_TRUE(Send(wire::EncodeReboot(kMac, "secret"), t0_).empty());
  EXPECT_FALSE(device_.Rebooting(t0_)) << "a deaf device does not act on commands";
}

TEST(DeviceFile, ReadsDevicesWithDefaultsAndQuotedValues) {
  // The text mixes the accepted spellings: # and ; comments, spaces around = or none, MACs with
  // colons or dashes, a number in hex, and quotes that preserve outer spaces.
  const char* text =
      "# two devices\n"
      "[device]\n"
      "mac = 02:4F:4B:00:00:01\n"
      "ip = 192.168.1.10\n"
      "host-name = \"  spaced name \"\n"
      "dhcp = 1\n"
      "hardware-type = 0x09\n"
      "ext224 = de ad be ef\n"
      "malformed = no-mac-field\n"
      "success-message =\n"
      "\n"
      "[device]\n"
      "; second\n"
      "mac=02-4f-4b-00-00-02\n"
      "password = other\n"
      "reply-delay-ms = 300\n"
      "no-command-reply = yes\n";
  std::vector<DeviceConfig> devices;
  std::string why;
  ASSERT_TRUE(ParseDeviceFile(text, "factory", &devices, &why)) << why;
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].mac, (Mac{0x02, 0x4F, 0x4B, 0, 0, 1}));
  EXPECT_EQ(devices[0].ipAddress, inet_addr("192.168.1.10"));
  EXPECT_EQ(devices[0].hostName, "  spaced name ");
  EXPECT_EQ(devices[0].dhcpEnabled, 1);
  EXPECT_EQ(devices[0].hardwareType, 9);
  EXPECT_EQ(devices[0].ext224, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(devices[0].malformed, Malformed::NoMacField);
  // A key with nothing after the = clears the default message, so the optional is empty and does
  // not hold an empty string.
  EXPECT_FALSE(devices[0].successMessage);
  EXPECT_FALSE(devices[0].subnetMask) << "unset fields are not sent";
  // The password passed to the parser fills in for a device that names none; the second device
  // overrides it.
  EXPECT_EQ(devices[0].password, "factory");
  EXPECT_EQ(devices[1].password, "other");
  EXPECT_EQ(devices[1].replyDelay, 300ms);
  EXPECT_TRUE(devices[1].noCommandReply);
}

TEST(DeviceFile, ReportsTheLineOfAnError) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Lines count from 1 and include the section header. A missing mac is reported by device number
  // instead, as no single line is at fault. 256 is one more than a byte can hold.
  const Case cases[] = {
      {"mac = 02:4F:4B:00:00:01\n", "line 1: a setting before the first [device]"},
      {"[device]\nmac = 02:4F:4B:00:00:01\nip = 300.1.1.1\n", "line 3: ip: not a dotted IPv4 address"},
      {"[device]\nmac = 02:4F:4B:00:00:01\nport-count = 256\n", "line 3: port-count: not a number in range"},
      {"[device]\nmac = 02:4F:4B:00:00:01\ncolour = red\n", "line 3: unknown key \"colour\""},
      {"[device]\nmac = 02:4F:4B:00:00:01\njust text\n", "line 3: not \"key = value\""},
      {"[devices]\n", "line 1: unknown section [devices] (only [device])"},
      {"[device]\nip = 10.0.0.1\n", "device 1 has no mac"},
      {"[device]\nmac = 02:4F:4B:00:00:01\nmalformed = sometimes\n",
       "line 3: malformed: not one of none, wrong-magic, wrong-operation, bad-field-length, truncated, no-mac-field"},
  };
  for (const auto& c : cases) {
    std::vector<DeviceConfig> devices;
    std::string why;
    EXPECT_FALSE(ParseDeviceFile(c.text, "pw", &devices, &why)) << c.text;
    EXPECT_EQ(why, c.expected) << c.text;
  }
}

TEST(DeviceFile, SpecFromTheCommandLine) {
  DeviceConfig d;
  std::string why;
  // The one-line form takes the same keys, separated by commas, and tolerates a space after a
  // comma.
  ASSERT_TRUE(ParseDeviceKeys("mac=02:4F:4B:00:00:05, host-name=lab-5,duplicates=2", "pw", &d, &why)) << why;
  EXPECT_EQ(d.hostName, "lab-5");
  EXPECT_EQ(d.duplicateReplies, 2);
  EXPECT_EQ(d.password, "pw");
  EXPECT_FALSE(ParseDeviceKeys("host-name=x", "pw", &d, &why));
  EXPECT_EQ(why, "a device needs mac=...");
  EXPECT_FALSE(ParseDeviceKeys("mac=02:4F:4B:00:00:05,nonsense", "pw", &d, &why));
}

}  // namespace
}  // namespace devsim
