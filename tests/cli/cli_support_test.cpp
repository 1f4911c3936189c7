// The addp client's text handling and default password, without network.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "cli_support.h"
#include "interface_report.h"

namespace addpcli {
namespace {

// Calls the client's text helpers, address parsers, default-password choice and firewall advice
// with fixed inputs and compares what they return. Most tests walk a table of cases in one loop
// with EXPECT checks, so a failing row does not hide the rows after it, and the row's input or
// name goes into the failure message. The tests share no state, and the password test hands over
// the environment value and the loaded settings as arguments instead of setting up real ones.
TEST(CliText, PlainTextKeepsUtf8AndEscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string in, out;
  };
  // A hex escape in a literal takes every hex digit that follows, so the C1 and lone-byte rows are
  // split before "2J"; unsplit, \x9b2 would be one escape. The backslash is doubled so that a
  // typed \x1B cannot be taken for an escaped ESC byte.
  const Case cases[] = {
      {"lab-box 7", "lab-box 7"},
      {"Łódź-01", "Łódź-01"},             // UTF-8 stays
      {"a\x1b[31mred", "a\\x1B[31mred"},  // ESC of a terminal sequence
      {"tab\there\nnew", "tab\\x09here\\x0Anew"},
      {"del\x7f", "del\\x7F"},
      {"c1\xc2\x9b"
       "2J",
       "c1\\xC2\\x9B2J"},  // C1 CSI in UTF-8 form
      {"raw\x9b"
       "2J",
       "raw\\x9B2J"},              // a lone byte that is not UTF-8
      {"\xe2\x82", "\\xE2\\x82"},  // cut-off sequence
      {"\xc0\xaf", "\\xC0\\xAF"},  // overlong '/'
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainText(c.in), c.out) << c.in;
}

// Characters that show as nothing and change how the text around them
// reads: escaped in the terminal, the CSV (which is PlainText) and JSON,
// as control characters are; look-alikes that are visible stay.
TEST(CliText, InvisibleFormatCharactersAreEscapedEverywhere) {
  struct Case {
    // Names the row in failures, since the input itself may show as nothing.
    const char* what;
    std::string in, plain, json;
  };
  const Case cases[] = {
      {"RLO override", "RLO-\u202Etxt.exe", "RLO-\\xE2\\x80\\xAEtxt.exe", "\"RLO-\\u202Etxt.exe\""},
      {"LRE PDF embedding", "a\u202Ab\u202C", "a\\xE2\\x80\\xAAb\\xE2\\x80\\xAC", "\"a\\u202Ab\\u202C\""},
      {"isolates", "\u2066\u2067\u2068\u2069", "\\xE2\\x81\\xA6\\xE2\\x81\\xA7\\xE2\\x81\\xA8\\xE2\\x81\\xA9",
       "\"\\u2066\\u2067\\u2068\\u2069\""},
      {"LRM RLM", "\u200E\u200F", "\\xE2\\x80\\x8E\\xE2\\x80\\x8F", "\"\\u200E\\u200F\""},
      {"Arabic letter mark", "x\u061C", "x\\xD8\\x9C", "\"x\\u061C\""},
      {"zero-width space and joiner", "a\u200Bb\u200Dc", "a\\xE2\\x80\\x8Bb\\xE2\\x80\\x8Dc", "\"a\\u200Bb\\u200Dc\""},
      {"word joiner", "w\u2060j", "w\\xE2\\x81\\xA0j", "\"w\\u2060j\""},
      {"byte-order mark", "\uFEFFbox", "\\xEF\\xBB\\xBFbox", "\"\\uFEFFbox\""},
      {"soft hyphen", "lab\u00ADbox", "lab\\xC2\\xADbox", "\"lab\\u00ADbox\""},
      {"line separator", "l1\u2028l2", "l1\\xE2\\x80\\xA8l2", "\"l1\\u2028l2\""},
      {"tag character, past U+FFFF", "t\U000E0041", "t\\xF3\\xA0\\x81\\x81", "\"t\\uDB40\\uDC41\""},
      {"visible look-alikes stay", "\u0430\uFF1D\u2212", "\u0430\uFF1D\u2212", "\"\u0430\uFF1D\u2212\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainText(c.in), c.plain) << c.what;
    EXPECT_EQ(JsonString(c.in), c.json) << c.what;
  }
}

// What discover says after its search: only the library's "lost" record
// (-1 and its count) is a loss; a device's own error code is none.
TEST(CliText, LossReportOnlyForTheLibrarysDropRecord) {
  struct Case {
    int32_t code;
    std::string message, report;
  };
  // Codes 0, -2 and 5 expect an empty report. With -1 an empty message gets a phrase of its own,
  // so the line does not end at its colon, and ESC in a message is escaped because the report is
  // shown on a terminal.
  const Case cases[] = {
      {0, "Operation succeeded", ""},
      {-2, "Operation timed out", ""},
      {5, "device text", ""},
      {-1, "7 answers were dropped: the result queue was full (131072 records or 32 MiB)",
       "addp: answers were lost, so devices may be missing from the list: 7 answers were dropped: the result "
       "queue was full (131072 records or 32 MiB)\n"},
      {-1, "", "addp: answers were lost, so devices may be missing from the list: the search does not say how many\n"},
      {-1, "x\x1b[2J", "addp: answers were lost, so devices may be missing from the list: x\\x1B[2J\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(LossReport(c.code, c.message), c.report) << c.message;
}

// The formula guard of discover --csv: white space before the sign does not
// hide it, nor does the full-width form.
TEST(CliText, FormulaGuardSeesPastWhiteSpaceAndFullWidthSigns) {
  struct Case {
    std::string in;
    bool formula;
  };
  // Only the first character after white space counts: "  \r\n-2" is a formula by its '-', "lab=1"
  // is not. The true minus sign U+2212 is no formula sign, and a leading apostrophe means the text
  // is already guarded.
  const Case cases[] = {
      {"=1+1", true},    {"+1", true},       {"-1", true},       {"@SUM(A1)", true},  {" =HYPERLINK()", true},
      {"\t=1", true},    {"  \r\n-2", true}, {"\u00A0=1", true}, {"\u3000@x", true},  {"\uFF1D1+1", true},
      {"\uFF0B1", true}, {"\uFF0D1", true},  {"\uFF20x", true},  {" \uFF1D1", true},  {"lab=1", false},
      {"", false},       {"   ", false},     {"box-7", false},   {"\u2212 1", false}, {"'=1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeFormula(c.in), c.formula) << c.in;
}

TEST(CliText, JsonStringEscapesQuotesControlsAndStrayBytes) {
  struct Case {
    std::string in, out;
  };
  // The length 5 keeps the NUL and the x behind it; built from the bare literal, the string would
  // end at "nul".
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
  // ASSERT, because the next line dereferences the result.
  ASSERT_TRUE(mac);
  EXPECT_EQ(FormatMac(mac->bytes), "02:4F:4B:0A:0B:0C");
  EXPECT_TRUE(ParseMac("02-4F-4B-0A-0B-0C"));
  // Too few groups, too many, mixed separators, a letter that is no hex digit, and an option in
  // the MAC's place.
  for (const char* bad : {"02:4F:4B:0A:0B", "02:4F:4B:0A:0B:0C:0D", "02:4F-4B:0A:0B:0C", "0x:4F:4B:0A:0B:0C", "--all"})
    EXPECT_FALSE(ParseMac(bad)) << bad;
  EXPECT_EQ(FormatIpv4(*ParseIpv4("192.168.0.77")), "192.168.0.77");
  for (const char* bad : {"192.168.0", "192.168.0.256", "1.2.3.4 ", "", "999999999999999999999"})
    EXPECT_FALSE(ParseIpv4(bad)) << bad;
}

TEST(CliDefaultPassword, EnvironmentThenSettingsFileElseNone) {
  using State = addpsettings::LoadResult::State;
  // The path is set in every state, so a message can name the file even when it is absent. A
  // password of nullopt means the key is missing, "" that it is there without a value.
  auto settings = [](State state, std::optional<std::string> password, std::string error = {}) {
    addpsettings::LoadResult r;
    r.state = state;
    r.path = "/etc/addp-tools/addp.conf";
    r.error = std::move(error);
    r.settings.defaultPassword = std::move(password);
    return r;
  };
  struct Case {
    const char* name;
    const char* environment;
    addpsettings::LoadResult settings;
    // The value must match exactly; the other two are substrings, and an empty one matches any
    // text.
    std::string value, sourcePart, errorPart;
  };
  const Case cases[] = {
      {"environment first", "from-env", settings(State::kRead, "from-file"), "from-env", "ADDP_DEFAULT_PASSWORD", ""},
      {"then the file", nullptr, settings(State::kRead, "from-file"), "from-file", "/etc/addp-tools/addp.conf", ""},
      {"an empty variable is no setting", "", settings(State::kRead, "from-file"), "from-file", "settings file", ""},
      {"a broken file is said", nullptr, settings(State::kError, std::nullopt, "settings file X: line 2: bad"), "", "",
       "line 2: bad"},
      {"no file", nullptr, settings(State::kAbsent, std::nullopt), "", "", "no default password configured"},
      {"no key", nullptr, settings(State::kRead, std::nullopt), "", "", "default-password in /etc/addp-tools"},
      {"an empty value offers none", nullptr, settings(State::kRead, ""), "", "", "no default password"},
  };
  for (const Case& c : cases) {
    const DefaultPassword d = ResolveDefaultPassword(c.environment, c.settings);
    EXPECT_EQ(d.value, c.value) << c.name;
    EXPECT_NE(d.source.find(c.sourcePart), std::string::npos) << c.name << ": " << d.source;
    EXPECT_NE(d.error.find(c.errorPart), std::string::npos) << c.name << ": " << d.error;
    // Needed because an empty errorPart is found in any error: a row without one must leave the
    // error empty, and a row with one must not.
    EXPECT_EQ(d.error.empty(), !c.errorPart.empty() ? false : true) << c.name;
  }
}

// What a search that found nothing suggests for the firewall: the netsh rule
// for a protected copy on Windows, none for another copy (only why), and
// the Linux rules.
TEST(CliText, NoAnswerDiagnosisSuggestsARuleOnlyWhereOneIsSafe) {
  struct Case {
    const char* name;
    FirewallFix fix;
    std::vector<std::string> said, unsaid;
  };
  const std::string program = "C:\\Program Files\\ADDP Tools\\addp.exe";
  const std::string userCopy = "C:\\Users\\ann\\Downloads\\addp\\addp.exe";
  // The second row builds its withheld fix directly, so it checks the wording and not how a copy
  // is judged. Its first expected text starts in mid-sentence and ends in a newline, which also
  // pins where the lines break.
  const Case cases[] = {
      {"protected Windows copy",
       FirewallFixFor(false, false, true, program, addpsettings::kDefaultReceivePorts),
       {"an administrator lets them in with:", "netsh advfirewall firewall add rule", "program=\"" + program + "\""},
       {"no rule is suggested"}},
      {"Windows copy in a user's folder",
       WithheldForUnprotectedCopy(userCopy),
       {"addp:    port 2362 to the receive ports); no rule is suggested for " + userCopy + ":\n",
        "addp:    not only administrators may change it", "below Program Files"},
       {"netsh", "lets them in with"}},
      {"Linux",
       FirewallFixFor(true, false, false, "", addpsettings::kDefaultReceivePorts),
       {"lets them in with:", "firewall-cmd"},
       {"netsh"}},
  };
  for (const Case& c : cases) {
    const std::string out = NoAnswerDiagnosis({}, true, c.fix);
    for (const std::string& s : c.said)
      EXPECT_NE(out.find(s), std::string::npos) << c.name << ": " << s << " in\n" << out;
    // Catches advice that says both things, such as a rule followed by "no rule is suggested".
    for (const std::string& s : c.unsaid)
      EXPECT_EQ(out.find(s), std::string::npos) << c.name << ": " << s << " in\n" << out;
  }
}

}  // namespace
}  // namespace addpcli
