// The helpers the programs share (support/): the UTF-8 reader under the
// settings file, addp's output and its text widths; MAC addresses as text;
// text lines; the wipe.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "mac_text.h"
#include "secure_wipe.h"
#include "text_lines.h"
#include "utf8.h"

namespace addpsupport {
namespace {

struct Utf8Case {
  const char* name;
  std::string_view bytes;
  size_t length;       // of the sequence at 0; 0: not valid
  uint32_t codePoint;  // when valid
};

class Utf8SequenceTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8SequenceTest, ReadsOneCharacter) {
  const Utf8Case& c = GetParam();
  // A marker value: a rejected sequence must leave the caller's variable as it was, which the
  // second check tests.
  uint32_t cp = 0xDEAD;
  EXPECT_EQ(Utf8Sequence(c.bytes, 0, &cp), c.length);
  EXPECT_EQ(cp, c.length != 0 ? c.codePoint : 0xDEAD);
}

// The edges are worked out from the encoding: F4 8F BF BF is U+10FFFF, so F4 90 80 80 would be
// 0x110000 and is refused. C0 AF spells "/" (0x2F) in two bytes where one is enough, and ED A0 80
// is the surrogate U+D800. "Nul" gives its length because a view made from the bare literal would
// stop at the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8SequenceTest,
    ::testing::Values(Utf8Case{"Ascii", "A", 1, 'A'}, Utf8Case{"Nul", std::string_view("\0", 1), 1, 0},
                      Utf8Case{"TwoBytes", "\xC3\xA9", 2, 0xE9}, Utf8Case{"ThreeBytes", "\xE2\x82\xAC", 3, 0x20AC},
                      Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
                      Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
                      Utf8Case{"PastLastCodePoint", "\xF4\x90\x80\x80", 0, 0},
                      Utf8Case{"OverlongSlash", "\xC0\xAF", 0, 0}, Utf8Case{"OverlongThree", "\xE0\x80\xAF", 0, 0},
                      Utf8Case{"OverlongFour", "\xF0\x80\x80\xAF", 0, 0}, Utf8Case{"Surrogate", "\xED\xA0\x80", 0, 0},
                      Utf8Case{"LoneContinuation", "\x80", 0, 0}, Utf8Case{"Truncated", "\xE2\x82", 0, 0},
                      Utf8Case{"BadContinuation", "\xE2\x28\xAC", 0, 0},
                      Utf8Case{"FiveByteLead", "\xF8\x88\x80\x80\x80", 0, 0}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(Utf8Sequence, ASequenceAtTheEndIsNotReadPastIt) {
  // "e" then the first two bytes of a three-byte sequence: the view ends
  // there, though the buffer goes on.
  const char buffer[] = "e\xE2\x82\xAC";
  uint32_t cp = 0;
  EXPECT_EQ(Utf8Sequence(std::string_view(buffer, 3), 1, &cp), 0u);
  EXPECT_EQ(Utf8Sequence(std::string_view(buffer, 4), 1, &cp), 3u);
  EXPECT_EQ(cp, 0x20ACu);
}

TEST(MacText, FormatsInEitherCase) {
  const uint8_t mac[6] = {0x02, 0x4F, 0x4B, 0x0A, 0xBC, 0xFF};
  EXPECT_EQ(FormatMac(mac), "02:4F:4B:0A:BC:FF");
  EXPECT_EQ(FormatMac(mac, false), "02:4f:4b:0a:bc:ff");
}

TEST(MacText, ParsesOneKindOfSeparator) {
  const MacBytes expected = {0x02, 0x4F, 0x4B, 0x0A, 0xBC, 0xFF};
  for (const char* text : {"02:4F:4B:0A:BC:FF", "02-4f-4b-0a-bc-ff", "02:4f:4B:0a:Bc:fF"}) {
    const auto mac = ParseMac(text);
    ASSERT_TRUE(mac.has_value()) << text;
    EXPECT_EQ(*mac, expected) << text;
  }
  // Several of these have the right 17 characters and fail on one detail: mixed separators, a
  // digit moved from the front to the end, or a sign or space that a general number parser would
  // accept.
  for (const char* text :
       {"", "02:4F:4B:0A:BC", "02:4F:4B:0A:BC:FF:00", "02:4F-4B:0A:BC:FF", "02.4F.4B.0A.BC.FF", "02:4F:4B:0A:BC:FG",
        "2:4F:4B:0A:BC:FF0", "+2:4F:4B:0A:BC:FF", "02:4F:4B:0A:BC: F", "024F4B0ABCFF"})
    EXPECT_FALSE(ParseMac(text).has_value()) << text;
}

TEST(TextLines, SkipsTheByteOrderMarkAndBothLineEnds) {
  // The literal is split after the byte order mark because "f" is a hex digit: "\xBFfirst" would
  // be read as one longer escape.
  TextLines lines(
      "\xEF\xBB\xBF"
      "first\r\nsecond\n\nlast");
  std::vector<std::string> got;
  std::string_view line;
  while (lines.Next(&line)) got.emplace_back(line);
  // The empty line between the two newlines counts, and so does the last line, which has no line
  // end; hence Number() is 4.
  EXPECT_EQ(got, (std::vector<std::string>{"first", "second", "", "last"}));
  EXPECT_EQ(lines.Number(), 4u);
}

TEST(SecureWipe, ZeroesTheBytesAndEmptiesTheString) {
  char bytes[4] = {'a', 'b', 'c', 'd'};
  SecureWipe(bytes, sizeof bytes);
  for (char c : bytes) EXPECT_EQ(c, 0);
  // A null pointer is accepted together with a length of 0.
  SecureWipe(nullptr, 0);  // nothing to wipe
  std::string text = "secret";
  SecureWipe(text);
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace addpsupport
