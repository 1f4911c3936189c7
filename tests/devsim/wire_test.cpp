// The simulator's own reading and writing of the wire.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "devsim_wire.h"

namespace devsim::wire {
namespace {

// One MAC serves the whole file, so an encoder's output, a parser's result and SmallDevice can be
// compared with the same value. Its six bytes differ from each other, so a swapped or shifted byte
// shows up.
const Mac kMac = {0x02, 0x4F, 0x4B, 0x12, 0x34, 0x56};

// Keeps a byte list inside parentheses, because the preprocessor would split a bare braced list at
// its commas when it stands in an EXPECT macro. The cast keeps only the low 8 bits, so values must
// stay within 0 to 255.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

TEST(WireRequests, EncodersWriteTheDocumentedBytes) {
  EXPECT_EQ(EncodeDiscovery(kAllDevices),
            Bytes({0x44, 0x41, 0x5A, 0x4F, 0x00, 0x01, 0x00, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  // The payload is 6 bytes of MAC, 1 byte of password length and 8 of password: 15. With the
  // 8-byte header in front that makes 23, and puts the password length at offset 14.
  const auto reboot = EncodeReboot(kMac, "12345678");
  ASSERT_EQ(reboot.size(), 23u);
  EXPECT_EQ(reboot[7], 15);  // payload length
  EXPECT_EQ(reboot[5], kReboot);
  EXPECT_EQ(reboot[14], 8);  // password length
  EXPECT_EQ(std::string(reboot.begin() + 15, reboot.end()), "12345678");

  // Here the three addresses come first in the payload, at offsets 8 to 19. The fixed part is 8 +
  // 12 + 6 + 1 = 27 bytes, and "pw" adds 2. inet_addr returns network byte order, so the bytes lie
  // in memory as they are written in the text.
  const auto set = EncodeSetNetwork(kMac, inet_addr("10.1.2.3"), inet_addr("255.255.0.0"), inet_addr("10.1.0.1"), "pw");
  EXPECT_EQ(set.size(), 2u + 27u);
  EXPECT_EQ(std::vector<uint8_t>(set.begin() + 8, set.begin() + 20), Bytes({10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1}));

  // The enable byte opens the payload, which moves the MAC and the password length back by one: 8
  // + 1 + 6 + 1 = 16, plus 3 for "abc".
  const auto dhcp = EncodeSetDhcp(kMac, 1, "abc");
  EXPECT_EQ(dhcp.size(), 3u + 16u);
  EXPECT_EQ(dhcp[8], 1);
}

TEST(WireRequests, ParseReadsEveryRequestKind) {
  auto set = ParseRequest(
      EncodeSetNetwork(kMac, inet_addr("10.1.2.3"), inet_addr("255.0.0.0"), inet_addr("10.0.0.1"), "root pw"));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->operation, kSetNetwork);
  EXPECT_EQ(set->target, kMac);
  EXPECT_EQ(set->ipAddress, inet_addr("10.1.2.3"));
  EXPECT_EQ(set->subnetMask, inet_addr("255.0.0.0"));
  EXPECT_EQ(set->gateway, inet_addr("10.0.0.1"));
  EXPECT_EQ(set->password, "root pw");

  // An empty password is valid: the length byte is 0 and nothing follows it.
  auto dhcp = ParseRequest(EncodeSetDhcp(kMac, 1, ""));
  ASSERT_TRUE(dhcp);
  EXPECT_EQ(dhcp->enable, 1);
  EXPECT_EQ(dhcp->password, "");

  // 255 is the most that the one-byte password length can express.
  const std::string longest(255, 'x');
  auto reboot = ParseRequest(EncodeReboot(kMac, longest));
  ASSERT_TRUE(reboot);
  EXPECT_EQ(reboot->password, longest);

  auto discovery = ParseRequest(EncodeDiscovery(kMac, 0x12345678));
  ASSERT_TRUE(discovery);  // the magic is the device's business, not the reader's
  EXPECT_EQ(discovery->magic, 0x12345678u);
}

TEST(WireRequests, ParseRefusesBadLayouts) {
  struct Case {
    const char* name;
    std::vector<uint8_t> datagram;
  };
  // Takes the datagram by value, so the caller's copy stays as it was, and writes the payload
  // length big-endian into bytes 6 and 7. The datagram must already have 8 bytes.
  auto withLength = [](std::vector<uint8_t> d, int length) {
    d[6] = static_cast<uint8_t>(length >> 8);
    d[7] = static_cast<uint8_t>(length);
    return d;
  };
  auto reboot = EncodeReboot(kMac, "abcd");
  // The header length still matches the 11 payload bytes (6 + 1 + 4), so only the check of the
  // inner password length can refuse this one and the next.
  auto passwordTooLong = reboot;
  passwordTooLong[14] = 5;  // says 5, carries 4
  auto passwordTooShort = reboot;
  passwordTooShort[14] = 3;
  // A discovery with 7 payload bytes. With length 6 the header disagrees with the datagram; with
  // length 7 they agree, and the refusal must come from the fixed size of a discovery payload.
  auto extraByte = EncodeDiscovery(kMac);
  extraByte.push_back(0);
  const Case cases[] = {
      {"shorter than a header", Bytes({0x44, 0x41, 0x5A, 0x4F, 0, 1, 0})},
      {"length says more than sent", withLength(EncodeDiscovery(kMac), 7)},
      {"length says less than sent", withLength(extraByte, 6)},
      {"discovery of 7 bytes", withLength(extraByte, 7)},
      {"password length past the end", passwordTooLong},
      {"password length short of the end", passwordTooShort},
      {"reply operation", withLength(Bytes({0x44, 0x41, 0x5A, 0x4F, 0, 2, 0, 0}), 0)},
      {"unknown operation", withLength(Bytes({0x44, 0x41, 0x5A, 0x4F, 0, 9, 0, 0}), 0)},
      {"reboot without password length",
       withLength(Bytes({0x44, 0x41, 0x5A, 0x4F, 0, 5, 0, 0, 0, 0x4F, 0x4B, 1, 2, 3}), 6)},
  };
  for (const auto& c : cases) {
    // A fresh string for each case, so a reason left by an earlier case cannot satisfy the check
    // below.
    std::string why;
    EXPECT_FALSE(ParseRequest(c.datagram, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

// Sets five fields and leaves the rest at their defaults, which the reply omits. Tests get their
// own copy and may change it.
DeviceConfig SmallDevice() {
  DeviceConfig d;
  d.mac = kMac;
  d.ipAddress = inet_addr("192.168.7.9");
  d.hostName = "box";
  d.hardwareType = 9;
  d.radaZaduPort = 771;
  return d;
}

TEST(WireReplies, DeviceReplyCarriesExactlyTheConfiguredFields) {
  const auto reply = ParseReply(EncodeDeviceReply(SmallDevice()));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->magic, kMagic);
  EXPECT_EQ(reply->operation, kDiscoveryReply);
  ASSERT_EQ(reply->fields.size(), 5u);
  EXPECT_EQ(reply->fields[0].type, kFieldMac);
  EXPECT_EQ(reply->fields[0].value, std::vector<uint8_t>(kMac.begin(), kMac.end()));
  EXPECT_EQ(reply->Find(kFieldIp)->value, Bytes({192, 168, 7, 9}));
  EXPECT_EQ(reply->TextOf(kFieldHostName), "box");
  EXPECT_EQ(reply->Find(kFieldHardwareType)->value.size(), 1u);
  // 771 is 3 * 256 + 3, so it takes two bytes by default, while the hardware type takes one.
  EXPECT_EQ(reply->Find(kFieldRadaZaduPort)->value, Bytes({0x03, 0x03}));
  EXPECT_EQ(reply->Find(kFieldProductName), nullptr);
}

TEST(WireReplies, FullDeviceHasEveryFieldOfTheTable) {
  const auto reply = ParseReply(EncodeDeviceReply(MakeFullDevice(7, "pw")));
  ASSERT_TRUE(reply);
  // Find returns nullptr for an absent field, so this checks presence only, not values.
  for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 18, 224, 225, 227, 228, 229, 230})
    EXPECT_NE(reply->Find(static_cast<uint8_t>(type)), nullptr) << "field " << type;
  // Command-reply fields do not belong in a description.
  for (int type : {9, 10, 17}) EXPECT_EQ(reply->Find(static_cast<uint8_t>(type)), nullptr) << "field " << type;
}

// NumberOf has to take the width from the field itself: the same port is two bytes in the default
// form and four here.
TEST(WireReplies, WideNumbersAreFourBytesWithTheSameValue) {
  auto device = SmallDevice();
  device.wideNumbers = true;
  const auto reply = ParseReply(EncodeDeviceReply(device));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Find(kFieldHardwareType)->value, Bytes({0, 0, 0, 9}));
  EXPECT_EQ(reply->NumberOf(kFieldRadaZaduPort), 771u);
}

TEST(WireReplies, TextsLongerThanAFieldAreCut) {
  auto device = SmallDevice();
  // A field's length is one byte, so the encoder keeps the first 255 of the 300 characters instead
  // of letting the length wrap.
  device.hostName = std::string(300, 'h');
  const auto reply = ParseReply(EncodeDeviceReply(device));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->TextOf(kFieldHostName)->size(), 255u);
}

TEST(WireReplies, CommandReplyCarriesMacResultAndOptionalCodeAndMessage) {
  const auto refused =
      ParseReply(EncodeCommandReply(kRebootReply, kMac, {1, 5, "Invalid password"}, Malformed::None, false));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->operation, kRebootReply);
  EXPECT_NE(refused->Find(kFieldMac), nullptr);
  EXPECT_EQ(refused->NumberOf(kFieldResult), 1u);
  EXPECT_EQ(refused->NumberOf(kFieldErrorCode), 5u);
  EXPECT_EQ(refused->TextOf(kFieldResultMessage), "Invalid password");

  // Without a code and a message only the MAC and the result remain. Their fields are left out,
  // not sent empty.
  const auto bare =
      ParseReply(EncodeCommandReply(kSetDhcpReply, kMac, {0, std::nullopt, std::nullopt}, Malformed::None, false));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->fields.size(), 2u);
  EXPECT_EQ(bare->NumberOf(kFieldResult), 0u);
}

TEST(WireReplies, EachMalformationSpoilsTheReplyItsOwnWay) {
  auto spoiled = [](Malformed how) {
    auto d = SmallDevice();
    d.malformed = how;
    return EncodeDeviceReply(d);
  };
  const auto good = EncodeDeviceReply(SmallDevice());

  const auto magic = spoiled(Malformed::WrongMagic);
  EXPECT_NE(std::vector<uint8_t>(magic.begin(), magic.begin() + 4),
            std::vector<uint8_t>(good.begin(), good.begin() + 4));
  // ParseReply does not judge the magic; a caller that cares must compare reply->magic itself.
  EXPECT_EQ(ParseReply(magic)->operation, kDiscoveryReply);

  // Another reply's operation parses as well, so matching a reply to its request is also left to
  // the caller.
  EXPECT_EQ(ParseReply(spoiled(Malformed::WrongOperation))->operation, kSetNetworkReply);

  const auto badLength = ParseReply(spoiled(Malformed::BadFieldLength));
  ASSERT_TRUE(badLength);
  // A value of the wrong size still parses as long as it stays inside the payload; the reader does
  // not tie sizes to field types.
  EXPECT_EQ(badLength->fields.front().value.size(), 3u);
  EXPECT_NE(badLength->Find(kFieldMac), nullptr);  // everything else is good

  const auto truncated = spoiled(Malformed::Truncated);
  EXPECT_EQ(truncated.size(), good.size() - 4);
  EXPECT_EQ(truncated[6] << 8 | truncated[7], good[6] << 8 | good[7]);  // header still claims the full length
  EXPECT_FALSE(ParseReply(truncated));

  const auto noMac = ParseReply(spoiled(Malformed::NoMacField));
  ASSERT_TRUE(noMac);
  EXPECT_EQ(noMac->Find(kFieldMac), nullptr);
  EXPECT_EQ(noMac->TextOf(kFieldHostName), "box");
}

TEST(WireReplies, ParseReplyRefusesFieldsPastThePayload) {
  // The header's length of 3 is correct, so the refusal comes from walking the fields: type 1
  // announces 6 value bytes and only 1 is left.
  const std::vector<uint8_t> valuePastEnd = {0x44, 0x41, 0x5A, 0x4F, 0, 2, 0, 3, 1, 6, 0};
  EXPECT_FALSE(ParseReply(valuePastEnd));
  // A type with no length byte after it.
  const std::vector<uint8_t> loneTypeByte = {0x44, 0x41, 0x5A, 0x4F, 0, 2, 0, 1, 1};
  EXPECT_FALSE(ParseReply(loneTypeByte));
  // A payload of zero bytes is a valid reply with no fields.
  const std::vector<uint8_t> empty = {0x44, 0x41, 0x5A, 0x4F, 0, 2, 0, 0};
  ASSERT_TRUE(ParseReply(empty));
  EXPECT_TRUE(ParseReply(empty)->fields.empty());
}

TEST(WireText, MacAndIpv4Forms) {
  EXPECT_EQ(ParseMac("02:4f:4b:12:34:56"), kMac);
  EXPECT_EQ(ParseMac("02-4F-4B-12-34-56"), kMac);
  // Either separator is accepted, but not a mix. The last non-empty text has the 17 characters of
  // a good MAC, so checking the total length would not be enough; each group needs exactly two hex
  // digits.
  for (const char* bad : {"02:4F:4B:12:34", "02:4F-4B:12:34:56", "02:4F:4B:12:34:5G", "0:4F:4B:12:34:567", ""})
    EXPECT_FALSE(ParseMac(bad)) << bad;
  EXPECT_EQ(FormatMac(kMac), "02:4F:4B:12:34:56");
  EXPECT_EQ(ParseIpv4("10.0.0.1"), inet_addr("10.0.0.1"));
  // Stricter than inet_addr, which accepts addresses of fewer than four parts.
  EXPECT_FALSE(ParseIpv4("10.0.0"));
  EXPECT_FALSE(ParseIpv4("10.0.0.256"));
  EXPECT_EQ(FormatIpv4(inet_addr("172.16.5.4")), "172.16.5.4");
}

TEST(WireText, WireBytesCountsEthernetOverheadAndMinimumFrame) {
  EXPECT_EQ(WireBytes(400), 400u + 8 + 20 + 14 + 4 + 8 + 12);
  // 14 + 8 + 20 + 14 + 4 is 60, below the 64-byte minimum, so 64 is counted. The last 8 + 12 lie
  // outside the frame and are added after padding, giving 84.
  EXPECT_EQ(WireBytes(14), 64u + 8 + 12);  // padded to the minimum frame
}

}  // namespace
}  // namespace devsim::wire
