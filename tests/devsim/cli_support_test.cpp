// The addp client's text handling and default password, without network.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "cli_support.h"

namespace addpcli {
namespace {

TEST(CliText, PlainTextKeepsUtf8AndEscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"lab-box 7", "lab-box 7"},
      {"Łódź-01", "Łódź-01"},                              // UTF-8 stays
      {"a\x1b[31mred", "a\\x1B[31mred"},                   // ESC of a terminal sequence
      {"tab\there\nnew", "tab\\x09here\\x0Anew"},
      {"del\x7f", "del\\x7F"},
      {"c1\xc2\x9b" "2J", "c1\\xC2\\x9B2J"},                // C1 CSI in UTF-8 form
      {"raw\x9b" "2J", "raw\\x9B2J"},                      // a lone byte that is not UTF-8
      {"\xe2\x82", "\\xE2\\x82"},                          // cut-off sequence
      {"\xc0\xaf", "\\xC0\\xAF"},                          // overlong '/'
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainText(c.in), c.out) << c.in;
}

TEST(CliText, JsonStringEscapesQuotesControlsAndStrayBytes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1b", "\"\\u001B\""},
      {"Zażółć", "\"Zażółć\""},
      {"\xe9t\xe9", "\"\\u00E9t\\u00E9\""},  // Latin-1 bytes keep their value
      {"</script>", "\"</script>\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

TEST(CliArguments, MacAndAddressForms) {
  auto mac = ParseMac("02:4f:4b:0A:0b:0C");
  ASSERT_TRUE(mac);
  EXPECT_EQ(FormatMac(mac->bytes), "02:4F:4B:0A:0B:0C");
  EXPECT_TRUE(ParseMac("02-4F-4B-0A-0B-0C"));
  for (const char* bad : {"02:4F:4B:0A:0B", "02:4F:4B:0A:0B:0C:0D", "02:4F-4B:0A:0B:0C", "0x:4F:4B:0A:0B:0C", "--all"})
    EXPECT_FALSE(ParseMac(bad)) << bad;
  EXPECT_EQ(FormatIpv4(*ParseIpv4("192.168.0.77")), "192.168.0.77");
  for (const char* bad : {"192.168.0", "192.168.0.256", "1.2.3.4 ", "", "999999999999999999999"})
    EXPECT_FALSE(ParseIpv4(bad)) << bad;
}

TEST(CliDefaultPassword, FindsText10033InAResourceScript) {
  const char* rc =
      "// 10033 in a comment is not it\n"
      "LANGUAGE 1033\n"
      "STRINGTABLE\nBEGIN\n"
      "    100330 \"not this one\"\n"
      "    10033 \"pa\\\"ss \"\"word\"\"\"\n"
      "END\n"
      "LANGUAGE 1045\nSTRINGTABLE\nBEGIN\n    10033 \"later\"\nEND\n";
  EXPECT_EQ(FindRcString(rc, 10033), "pa\"ss \"word\"");
  EXPECT_FALSE(FindRcString(rc, 10034));
  EXPECT_FALSE(FindRcString("    10033 \"unterminated\n", 10033));
}

TEST(CliDefaultPassword, EnvironmentThenStringTableElseNone) {
  char dir[] = "/tmp/addp-cli-test-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string rcPath = std::string(dir) + "/strings.rc";
  std::ofstream(rcPath) << "STRINGTABLE\nBEGIN\n    10033 \"from-table\"\nEND\n";
  const std::string paths[] = {std::string(dir) + "/missing.rc", rcPath};

  EXPECT_EQ(ResolveDefaultPassword("from-env", paths, 2).value, "from-env");
  const auto fromTable = ResolveDefaultPassword(nullptr, paths, 2);
  EXPECT_EQ(fromTable.value, "from-table");
  EXPECT_NE(fromTable.source.find(rcPath), std::string::npos);
  EXPECT_EQ(ResolveDefaultPassword("", paths, 2).value, "from-table") << "an empty variable is no setting";
  const auto none = ResolveDefaultPassword(nullptr, paths, 1);
  EXPECT_TRUE(none.value.empty()) << "no password is built into the program";
  EXPECT_TRUE(none.source.empty());

  std::remove(rcPath.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace addpcli
