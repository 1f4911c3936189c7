// The bytes of requests and the parsing of replies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "reply_builder.h"
#include "wire.h"

namespace {

using addp::ADDPAnswer;
using addptest::ReplyBuilder;
using Bytes = std::vector<uint8_t>;

// In a header this value goes out most significant byte first, as 44 41 5A 4F, which is DAZO in
// ASCII.
constexpr uint32_t kDazo = ADDP_MAGIC_DAZO;
const MacAddress kMac = {{0x02, 0x4F, 0x4B, 0x12, 0x34, 0x56}};

// Copies only the size() bytes that a build call filled, so the comparisons below check the length
// of a request as well as its contents.
Bytes RequestBytes(const addp::Request& r) { return Bytes(r.data(), r.data() + r.size()); }

// ---- requests ----------------------------------------------------------
// Byte lists are laid out as the datagram is: header, target, payload.
// clang-format off

TEST(RequestBytes, DiscoveryOfEveryDeviceIsTheFourteenKnownBytes) {
  // The fourteen bytes are an eight-byte header and the six-byte target. The header holds the
  // magic, the operation 0x0001 and the payload length 0x0006, which counts the target but not the
  // header itself.
  addp::Request r;
  r.BuildDiscovery(kDazo, addp::kAllDevices);
  EXPECT_EQ(RequestBytes(r),
            (Bytes{0x44, 0x41, 0x5A, 0x4F, 0x00, 0x01, 0x00, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(RequestBytes, DiscoveryOfOneDeviceCarriesItsAddressAndTheContextMagic) {
  addp::Request r;
  // The four bytes of this magic all differ, so a swapped byte order would show. It also proves
  // that the builder takes the magic from its argument and has no fixed one.
  r.BuildDiscovery(0x01020304, kMac);
  EXPECT_EQ(RequestBytes(r), (Bytes{1, 2, 3, 4, 0, 1, 0, 6, 0x02, 0x4F, 0x4B, 0x12, 0x34, 0x56}));
}

TEST(RequestBytes, RebootWithAnEightCharacterPasswordIs23BytesWithPayloadLength15) {
  addp::Request r;
  // The payload length 15 is 6 for the target, 1 for the password's length byte and 8 for its
  // characters. With the 8 header bytes the datagram has 23.
  ASSERT_TRUE(r.BuildReboot(kDazo, kMac, "dbps1234"));
  EXPECT_EQ(RequestBytes(r), (Bytes{0x44, 0x41, 0x5A, 0x4F, 0x00, 0x05, 0x00, 0x0F,  // header
                                    0x02, 0x4F, 0x4B, 0x12, 0x34, 0x56,              // target
                                    8, 'd', 'b', 'p', 's', '1', '2', '3', '4'}));
}

TEST(RequestBytes, SetNetworkCopiesTheAddressesAsHeldThenTargetAndPassword) {
  addp::Request r;
  // The addresses are written as bytes and copied into the integers, so their order in memory is
  // the order on the wire whatever the host's byte order. A builder that swapped them on a
  // little-endian host would send 20, 1, 168, 192 for the first one.
  const uint8_t ip[4] = {192, 168, 1, 20}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 1, 1};
  uint32_t ipValue, maskValue, gwValue;
  std::memcpy(&ipValue, ip, 4);
  std::memcpy(&maskValue, mask, 4);
  std::memcpy(&gwValue, gw, 4);
  // In this request the three addresses come before the target, unlike the reboot, where the
  // target opens the payload. The length 21 is 12 for the addresses, 6 for the target, 1 for the
  // length byte and 2 for the password.
  ASSERT_TRUE(r.BuildSetNetwork(kDazo, kMac, ipValue, maskValue, gwValue, "pw"));
  EXPECT_EQ(RequestBytes(r), (Bytes{0x44, 0x41, 0x5A, 0x4F, 0x00, 0x03, 0x00, 21,  // 2 + 19
                                    192, 168, 1, 20, 255, 255, 255, 0, 192, 168, 1, 1,
                                    0x02, 0x4F, 0x4B, 0x12, 0x34, 0x56, 2, 'p', 'w'}));
}

TEST(RequestBytes, DhcpSendsOnlyTheLowByteOfEnable) {
  addp::Request r;
  // Of 0x0301 only 0x01 is sent; a 0x03 anywhere before the target would mean that the upper byte
  // leaked into the payload. That single byte precedes the target, so the length is 1 + 6 + 1 + 3
  // = 11.
  ASSERT_TRUE(r.BuildDhcp(kDazo, kMac, 0x0301, "abc"));
  EXPECT_EQ(RequestBytes(r), (Bytes{0x44, 0x41, 0x5A, 0x4F, 0x00, 0x07, 0x00, 11,  // 3 + 8
                                    0x01, 0x02, 0x4F, 0x4B, 0x12, 0x34, 0x56, 3, 'a', 'b', 'c'}));
}

TEST(RequestBytes, PasswordsUpTo255BytesAreSentAndLongerOrMissingOnesRefused) {
  // One byte carries the password's length, so 255 is the longest that can be stated; 256 would
  // wrap to 0 in it.
  const std::string max(255, 'x'), tooLong(256, 'x');
  addp::Request r;
  ASSERT_TRUE(r.BuildReboot(kDazo, kMac, max.c_str()));
  // The fixed 15 bytes are 8 of header, 6 of target and 1 of length, which puts the length byte at
  // index 14 and the password behind it.
  EXPECT_EQ(r.size(), 255u + 15u);
  EXPECT_EQ(r.data()[14], 255);
  // An empty password is allowed and still sends its length byte. The same object is built a
  // second time, and its size falls from 270 to 15, so a build starts over and does not append.
  ASSERT_TRUE(r.BuildReboot(kDazo, kMac, ""));
  EXPECT_EQ(r.size(), 15u);

  // A fresh object is used because the size of r is already 15 by now. Size 0 at the end shows
  // that none of the refused builds left a partial request behind.
  addp::Request refused;
  EXPECT_FALSE(refused.BuildReboot(kDazo, kMac, tooLong.c_str()));
  EXPECT_FALSE(refused.BuildSetNetwork(kDazo, kMac, 0, 0, 0, tooLong.c_str()));
  EXPECT_FALSE(refused.BuildDhcp(kDazo, kMac, 1, nullptr));
  EXPECT_EQ(refused.size(), 0u);
}

TEST(RequestBytes, ARequestWipesThePasswordWhenItGoesAway) {
  // The object is placed in storage that the test owns, so its bytes can still be looked at after
  // the destructor has run. Placement new needs the alignment of the type, which a plain char
  // array does not promise.
  alignas(addp::Request) unsigned char storage[sizeof(addp::Request)];
  auto* r = new (storage) addp::Request;
  ASSERT_TRUE(r->BuildReboot(kDazo, kMac, "s3cretPW"));
  r->~Request();
  // The length is passed explicitly because the storage can contain zero bytes, and a string made
  // from the pointer alone would end at the first of them and miss the rest.
  const std::string memory(reinterpret_cast<const char*>(storage), sizeof storage);
  EXPECT_EQ(memory.find("s3cretPW"), std::string::npos);
}

// clang-format on

// ---- parsing -----------------------------------------------------------

Bytes Repeat(uint8_t value, size_t n) { return Bytes(n, value); }

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

// One row of the parser table. The two fields with defaults stand last so that rows about a
// discovery reply can leave them out; a row that expects another operation or magic has to give
// them here as well as to the builder.
struct ParseCase {
  const char* name;
  Bytes datagram;
  bool accepted;
  // Rows that expect a rejection pass nullptr, which makes an empty function; the test looks for
  // that before it calls.
  std::function<void(const ADDPAnswer&)> check;  // run on accepted answers
  uint16_t expectedOperation = 2;
  // The magic the parser is asked for, which can differ from the one inside the datagram.
  uint32_t magic = kDazo;
};

// GoogleTest finds this function through the argument's namespace and prints the row's name in a
// failure, where it would otherwise dump the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, Datagram) {
  const ParseCase& c = GetParam();
  ADDPAnswer answer;
  // The fill is not zero, so each zero that a check finds later was written by the parser and is
  // not left over from a fresh object.
  std::memset(&answer, 0xA5, sizeof answer);  // the parser prepares the answer itself
  const bool accepted = addp::ParseDatagram(c.magic, c.datagram, c.expectedOperation, &answer);
  ASSERT_EQ(accepted, c.accepted);
  // These five values are checked for rejected datagrams too, so the parser has to set them before
  // it can refuse anything.
  EXPECT_EQ(answer.info.size, 1144u);
  EXPECT_EQ(answer.info.version, 256u);
  // The vendor comes from the magic asked for, not from the datagram: the row with the wrong magic
  // carries 0x44415A50 and still expects kDazo here.
  EXPECT_EQ(answer.info.vendorId, c.magic);
  EXPECT_EQ(answer.info.extensionSize, 64u);
  // The parser gets only the bytes and no interface, so the address stays 0 here.
  EXPECT_EQ(answer.info.interfaceAddress, 0u);
  if (accepted && c.check) c.check(answer);
}

// Defined before kParseCases because that array copies it, and objects in one source file are
// initialized in the order they are defined. Types 9, 10 and 17 are left out on purpose: they go
// into the answer beside the record and would set reply bits.
const Bytes kFullReply = ReplyBuilder()
                             .Mac({0x02, 0x4F, 0x4B, 0xAA, 0xBB, 0xCC})
                             .Field(2, {10, 0, 0, 5})
                             .Field(3, {255, 255, 0, 0})
                             .Text(4, "plant-7")
                             .Text(5, "example.lan")
                             .Field(6, {7})
                             .Field(7, {3})
                             .Text(8, "OKU-FW-1.2")
                             .Field(11, {10, 0, 0, 1})
                             .Field(12, {0x12, 0x34})
                             .Text(13, "Custom Box")
                             .Field(14, {0x03, 0xF1})
                             .Field(15, {10, 0, 0, 2})
                             .Field(16, {1})
                             .Field(18, {3})
                             .Field(224, {1, 2, 3})
                             .Field(225, {0x01, 0x02})
                             .Field(227, {0x03, 0x04})
                             .Field(228, {0x05, 0x06})
                             .Field(229, {9, 8})
                             .Field(230, {0x07, 0x08})
                             .Build();

// clang-format off
const ParseCase kParseCases[] = {
    {"FullReplyFillsEveryField", kFullReply, true,
     [](const ADDPAnswer& a) {
       const ADDPDeviceInfo& i = a.info;
       // Sixteen bits: one for each of the fifteen plain fields sent above, and one that the
       // extension types share.
       EXPECT_EQ(i.presentFields, 0xFFFFu);
       // Six bits, one each for types 224, 225, 227, 228, 229 and 230; type 226 has none.
       EXPECT_EQ(i.extensionFields, 0x3Fu);
       EXPECT_EQ(0, std::memcmp(i.macAddress, "\x02\x4F\x4B\xAA\xBB\xCC", 6));
       EXPECT_EQ(i.ipAddress, Ip(10, 0, 0, 5));
       EXPECT_EQ(i.subnetMask, Ip(255, 255, 0, 0));
       EXPECT_EQ(i.gatewayAddress, Ip(10, 0, 0, 1));
       EXPECT_EQ(i.dnsAddress, Ip(10, 0, 0, 2));
       EXPECT_STREQ(i.hostName, "plant-7");
       EXPECT_STREQ(i.domain, "example.lan");
       EXPECT_EQ(i.hardwareType, 7);
       EXPECT_EQ(i.hardwareRevision, 3);
       EXPECT_STREQ(i.firmwareRevision, "OKU-FW-1.2");
       EXPECT_EQ(i.advisory, 0x1234);
       EXPECT_STREQ(i.productName, "Custom Box");  // sent names win over the table
       // The bytes 0x03 and 0xF1 read most significant first: 3 * 256 + 241 = 1009.
       EXPECT_EQ(i.radaZaduPort, 1009);
       EXPECT_EQ(i.dhcpEnabled, 1);
       EXPECT_EQ(i.portCount, 3);
       EXPECT_EQ(i.ext224Length, 3);
       EXPECT_EQ(0, std::memcmp(i.ext224Data, "\x01\x02\x03", 3));
       EXPECT_EQ(i.ext225, 0x0102);
       EXPECT_EQ(i.ext227, 0x0304);
       EXPECT_EQ(i.ext228, 0x0506);
       EXPECT_EQ(i.ext229Length, 2);
       EXPECT_EQ(i.ext230, 0x0708);
       EXPECT_EQ(a.replyBits, 0u);
     }},
    {"EmptyPayloadIsAnAnswerWithNoFields", ReplyBuilder().Build(), true,
     [](const ADDPAnswer& a) { EXPECT_EQ(a.info.presentFields, 0u); }},
    {"WrongMagicIsRejected", ReplyBuilder(2, 0x44415A50).Mac({1, 2, 3, 4, 5, 6}).Build(), false, nullptr},
    {"WrongOperationIsRejected", ReplyBuilder(4).Mac({1, 2, 3, 4, 5, 6}).Build(), false, nullptr},
    {"CommandReplyForItsOwnOperation",
     ReplyBuilder(6).Mac({1, 2, 3, 4, 5, 6}).Field(10, {1}).Field(17, {5}).Text(9, "No such thing").Build(), true,
     [](const ADDPAnswer& a) {
       // One bit each for the result, the error code and the message, sent as types 10, 17 and 9.
       // The row expects operation 6, the reply to a reboot request of operation 5; with the
       // default of 2 this datagram would be refused.
       EXPECT_EQ(a.replyBits, 0x07u);
       EXPECT_EQ(a.result, 1);
       EXPECT_EQ(a.errorCode, 5);
       EXPECT_STREQ(a.resultMessage, "No such thing");
     },
     6},
    {"ShorterThanAHeaderIsRejected", Bytes{0x44, 0x41, 0x5A, 0x4F, 0x00, 0x02, 0x00}, false, nullptr},
    {"NumberOfLength3RejectsTheWholeDatagram",
     ReplyBuilder().Mac({1, 2, 3, 4, 5, 6}).Field(2, {10, 0, 0, 5}).Field(6, {0, 0, 9}).Text(4, "ok").Build(), false,
     nullptr},
    {"MacNotSixBytesIsRejected", ReplyBuilder().Field(1, {1, 2, 3, 4, 5}).Build(), false, nullptr},
    {"Ipv4NotFourBytesIsRejected", ReplyBuilder().Mac({1, 2, 3, 4, 5, 6}).Field(11, {10, 0, 0}).Build(), false,
     nullptr},
    {"ExtensionNumberOfLength0IsRejected", ReplyBuilder().Field(230, {}).Build(), false, nullptr},
    {"NumbersAreBigEndianWithTheLowBitsKept",
     ReplyBuilder().Field(6, {0x00, 0x00, 0x01, 0x09}).Field(12, {0x00, 0x01, 0x23, 0x45}).Field(14, {0x50}).Build(),
     true,
     [](const ADDPAnswer& a) {
       // A number may be longer than the member that takes it: 0x00000109 leaves 0x09 in the
       // hardware type and 0x00012345 leaves 0x2345 in the advisory. The port, two bytes in the
       // full reply, is also accepted as one, 0x50.
       EXPECT_EQ(a.info.hardwareType, 0x09);
       EXPECT_EQ(a.info.advisory, 0x2345);
       EXPECT_EQ(a.info.radaZaduPort, 0x50);
     }},
    // A length byte cannot say more than 255, so the longest text fills the
    // record's 256 bytes with its NUL.
    {"TextOfTheLongestLengthIsKeptWhole", ReplyBuilder().Field(4, Repeat('h', 255)).Field(8, Repeat('f', 255)).Build(),
     true,
     [](const ADDPAnswer& a) {
       // Reading the members as C strings depends on the NUL at index 255, so equality also proves
       // that the terminator is there.
       EXPECT_EQ(std::string(a.info.hostName), std::string(255, 'h'));
       EXPECT_EQ(std::string(a.info.firmwareRevision), std::string(255, 'f'));
     }},
    {"Field224Of40BytesKeeps32", ReplyBuilder().Field(224, Repeat(0x11, 40)).Build(), true,
     [](const ADDPAnswer& a) {
       // The length tells what was kept, not the 40 that were sent, so a reader can trust it as a
       // bound for the data. The padding staying 0 shows that no surplus 0x11 landed there.
       EXPECT_EQ(a.info.ext224Length, 32);
       EXPECT_EQ(a.info.padding4, 0);
       EXPECT_EQ(a.info.presentFields, unsigned{ADDP_FIELD_EXTENSION});
       EXPECT_EQ(a.info.extensionFields, unsigned{ADDP_EXT_224});
     }},
    {"Field224Of5BytesKeeps5", ReplyBuilder().Field(224, Repeat(0x22, 5)).Build(), true,
     [](const ADDPAnswer& a) {
       EXPECT_EQ(a.info.ext224Length, 5);
       // Index 4 is the last byte copied. Index 5 has to be 0, which means that the parser cleared
       // the 0xA5 fill before it copied.
       EXPECT_EQ(a.info.ext224Data[4], 0x22);
       EXPECT_EQ(a.info.ext224Data[5], 0);
     }},
    {"Field229Of20BytesKeeps13", ReplyBuilder().Field(229, Repeat(0x33, 20)).Build(), true,
     [](const ADDPAnswer& a) {
       EXPECT_EQ(a.info.ext229Length, 13);
       EXPECT_EQ(a.info.ext230, 0);  // nothing spills past the 13 bytes
     }},
    {"UnknownTypesAreIgnored",
     ReplyBuilder().Field(0, {1, 2, 3}).Field(19, {}).Field(226, {1, 2, 3}).Field(255, {9}).Mac({1, 2, 3, 4, 5, 6})
         .Build(),
     true, [](const ADDPAnswer& a) { EXPECT_EQ(a.info.presentFields, unsigned{ADDP_FIELD_MAC}); }},
    {"LaterFieldOfTheSameTypeReplacesTheEarlierOne", ReplyBuilder().Text(4, "a-long-name").Text(4, "b").Build(), true,
     [](const ADDPAnswer& a) {
       EXPECT_STREQ(a.info.hostName, "b");
       // Index 3 held the o of the first name. Comparing the strings would not notice it, because
       // that stops at the NUL after b.
       EXPECT_EQ(a.info.hostName[3], 0);  // no remains of the first name
     }},
    {"PayloadLengthPastTheDatagramEndsWithTheDatagram",
     ReplyBuilder().Mac({1, 2, 3, 4, 5, 6}).Raw({2, 4, 10, 0}).Build(/*payloadLength=*/200), true,
     [](const ADDPAnswer& a) {
       // The address field is cut off: it is not read, and the bytes that
       // never arrived are not taken for zeros.
       EXPECT_EQ(a.info.presentFields, unsigned{ADDP_FIELD_MAC});
       // The field announces four bytes and brings only 10 and 0. That ends the walk without a
       // rejection, so the MAC read before it stays valid.
       EXPECT_EQ(a.info.ipAddress, 0u);
     }},
    {"BytesAfterThePayloadLengthAreNotRead",
     ReplyBuilder().Mac({1, 2, 3, 4, 5, 6}).Field(6, {0, 0, 9}).Build(/*payloadLength=*/8), true,
     [](const ADDPAnswer& a) { EXPECT_EQ(a.info.presentFields, unsigned{ADDP_FIELD_MAC}); }},
    {"LoneTypeByteAtTheEndEndsTheWalk", ReplyBuilder().Mac({1, 2, 3, 4, 5, 6}).Raw({1}).Build(), true,
     [](const ADDPAnswer& a) { EXPECT_EQ(a.info.presentFields, unsigned{ADDP_FIELD_MAC}); }},
    // Product table.
    {"HardwareType9ReadsAsTs4With4Ports", ReplyBuilder().Field(6, {9}).Build(), true,
     [](const ADDPAnswer& a) {
       EXPECT_STREQ(a.info.productName, "ReriRerure TS 4");
       EXPECT_EQ(a.info.portCount, 4);
       // The type's own bit, then the name and the port count. Values filled in from the table are
       // marked present just like sent ones, so a reader of the record cannot tell them apart.
       EXPECT_EQ(a.info.presentFields, 0x0200u | 0x1000u | 0x2000u);
     }},
    {"HardwareType0ReadsAsTs2Mei", ReplyBuilder().Field(6, {0}).Build(), true,
     [](const ADDPAnswer& a) {
       // Zero is a real hardware type with a row of its own, so code must ask the present bit
       // whether a type was sent and not compare the value with 0.
       EXPECT_STREQ(a.info.productName, "ReriRerure TS 2 MEI");
       EXPECT_EQ(a.info.portCount, 2);
     }},
    {"UnknownHardwareTypeGetsNoProductData", ReplyBuilder().Field(6, {99}).Build(), true,
     [](const ADDPAnswer& a) { EXPECT_EQ(a.info.presentFields, 0x0200u); }},
    {"SentNameWithoutPortCountGetsTheTablesCount", ReplyBuilder().Text(13, "Dazo One SP").Build(), true,
     [](const ADDPAnswer& a) {
       // No type was sent, so the table is searched by name. The bit 0x0200 stays clear: the
       // lookup gives the count but does not fill in a hardware type.
       EXPECT_EQ(a.info.portCount, 1);
       EXPECT_EQ(a.info.presentFields, 0x1000u | 0x2000u);
     }},
    {"NameInOtherCaseGetsNoPortCount", ReplyBuilder().Text(13, "dazo one sp").Build(), true,
     [](const ADDPAnswer& a) { EXPECT_EQ(a.info.presentFields, 0x1000u); }},
    {"NameAndPortCountAreKeptAsSent", ReplyBuilder().Field(6, {9}).Text(13, "Dazo One SP").Field(18, {7}).Build(),
     true,
     [](const ADDPAnswer& a) {
       // Type 9 alone would give ReriRerure TS 4 and 4 ports. Both values were sent, so neither is
       // taken from the table.
       EXPECT_STREQ(a.info.productName, "Dazo One SP");
       EXPECT_EQ(a.info.portCount, 7);
     }},
    {"PortCountSentWithoutNameGetsTheNameFromTheType", ReplyBuilder().Field(6, {3}).Field(18, {5}).Build(), true,
     [](const ADDPAnswer& a) {
       // Name and count are filled in separately: the table gives type 3 its name, but its 32
       // ports do not replace the 5 that were sent.
       EXPECT_STREQ(a.info.productName, "ReriRerure TS 32");
       EXPECT_EQ(a.info.portCount, 5);
     }},
    {"OtherMagicGetsNoProductData", ReplyBuilder(2, 0x11223344).Field(6, {9}).Build(), true,
     [](const ADDPAnswer& a) {
       // Under kDazo the same type 9 gives a name and 4 ports. With this magic the type is still
       // recorded, but the product table is not applied.
       EXPECT_EQ(a.info.presentFields, 0x0200u);
       EXPECT_STREQ(a.info.productName, "");
     },
     2, 0x11223344},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rules, ParseTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The product table, row by row: the name a hardware type gives and the
// port count that name gives.
struct ProductCase {
  uint8_t hardwareType;
  const char* productName;
  // Where two types share a name, such as 8 and 12, they share the count as well, because the
  // count is looked up by the name.
  uint8_t portCount;
};

class ProductTableTest : public testing::TestWithParam<ProductCase> {};

TEST_P(ProductTableTest, HardwareTypeGivesNameAndPorts) {
  const ProductCase& c = GetParam();
  ADDPAnswer a;
  // The reply holds the type and nothing else, so both the name and the count checked below must
  // have come from the table.
  ASSERT_TRUE(addp::ParseDatagram(kDazo, ReplyBuilder().Field(6, {c.hardwareType}).Build(), 2, &a));
  EXPECT_STREQ(a.info.productName, c.productName);
  EXPECT_EQ(a.info.portCount, c.portCount);
}

// One row a line, in the order of the table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ProductTableTest, testing::Values(
    ProductCase{1, "ReriRerure TS 8", 8},
    ProductCase{2, "ReriRerure TS 16", 16},
    ProductCase{3, "ReriRerure TS 32", 32},
    ProductCase{4, "ReriRerure TS 16 Rack", 16},
    ProductCase{5, "ReriRerure II", 16},
    ProductCase{6, "ReriRerure II Rack", 16},
    ProductCase{7, "Dazo One RadaZadu", 1},
    ProductCase{8, "ReriRerure TS 2", 2},
    ProductCase{9, "ReriRerure TS 4", 4},
    ProductCase{10, "Dazo One IA RadaZadu", 1},
    ProductCase{11, "Dazo One TS", 1},
    ProductCase{12, "ReriRerure TS 2", 2},
    ProductCase{13, "ReriRerure TS 4", 4},
    ProductCase{14, "Dazo One SP", 1},
    ProductCase{15, "Dazo One IA", 1},
    ProductCase{16, "Dazo One EM", 1},
    ProductCase{0, "ReriRerure TS 2 MEI", 2}));
// clang-format on

TEST(ProductTable, TheSecondMeiRowIsReachedByNameOnly) {
  // No row of the list above gives this name, so a reply has to send it for the row to be used.
  ADDPAnswer a;
  ASSERT_TRUE(addp::ParseDatagram(kDazo, ReplyBuilder().Text(13, "ReriRerure TS 4 MEI").Build(), 2, &a));
  EXPECT_EQ(a.info.portCount, 4);
  // The 17 types listed above and this row make 18, so a row added to the table has to be counted
  // here and should get its own case.
  EXPECT_EQ(addp::ProductTable().size(), 18u);
}

TEST(AnswerMatches, NeedsAMacAndTheTargetsMacUnlessAllDevicesAreAsked) {
  ADDPAnswer withMac, withoutMac;
  ASSERT_TRUE(
      addp::ParseDatagram(kDazo, ReplyBuilder().Mac({0x02, 0x4F, 0x4B, 0x12, 0x34, 0x56}).Build(), 2, &withMac));
  // A valid answer with a host name but no MAC field; the parser accepts it, and only the matching
  // turns it away.
  ASSERT_TRUE(addp::ParseDatagram(kDazo, ReplyBuilder().Text(4, "x").Build(), 2, &withoutMac));
  // Differs from kMac in the last byte alone, so a comparison that stopped early would take it for
  // the same device.
  const MacAddress other = {{0x02, 0x4F, 0x4B, 0x12, 0x34, 0x57}};
  EXPECT_TRUE(addp::AnswerMatches(withMac, addp::kAllDevices));
  EXPECT_TRUE(addp::AnswerMatches(withMac, kMac));
  EXPECT_FALSE(addp::AnswerMatches(withMac, other));
  // Asking all devices lifts the comparison of addresses but not the need for one: an answer
  // without a MAC cannot be assigned to a device.
  EXPECT_FALSE(addp::AnswerMatches(withoutMac, addp::kAllDevices));
}

}  // namespace
