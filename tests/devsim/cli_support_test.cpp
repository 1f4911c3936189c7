// The addp client's text handling and default password, without network.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "cli_support.h"
#include "interface_report.h"

namespace addpcli {
namespace {

// Feeds the client's text, argument and password helpers tables of inputs in-process, with no
// socket, file or environment access by the tests themselves. PlainText, JsonString and the
// address parsers are checked on whole results or on rejection, while ResolveDefaultPassword and
// NoAnswerDiagnosis are checked on fragments of their messages, so wording around a fragment may
// change freely. The tests share no state. Table rows are checked with EXPECT, so one failing row
// doesn't hide the rows after it.
TEST(CliText, PlainTextKeepsUtf8AndEscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string in, out;
  };
  // Some literals are split because a hex escape swallows every hex digit that follows: "\x9b2J"
  // would read the 2 as part of the escape. A backslash in the input is doubled, so typed text
  // such as \x1B can't pass for an escaped byte.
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

TEST(CliText, JsonStringEscapesQuotesControlsAndStrayBytes) {
  struct Case {
    std::string in, out;
  };
  // The NUL row passes its length, 5, because a std::string built from the bare literal would end
  // after "nul".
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
  // In order: a byte short, a byte too many, mixed separators, a character that is no hex digit,
  // and an option where an address belongs.
  for (const char* bad : {"02:4F:4B:0A:0B", "02:4F:4B:0A:0B:0C:0D", "02:4F-4B:0A:0B:0C", "0x:4F:4B:0A:0B:0C", "--all"})
    EXPECT_FALSE(ParseMac(bad)) << bad;
  EXPECT_EQ(FormatIpv4(*ParseIpv4("192.168.0.77")), "192.168.0.77");
  // The last entry has 21 digits, more than a 64-bit integer holds, so an overflowing number must
  // be refused and not wrap into range.
  for (const char* bad : {"192.168.0", "192.168.0.256", "1.2.3.4 ", "", "999999999999999999999"})
    EXPECT_FALSE(ParseIpv4(bad)) << bad;
}

TEST(CliDefaultPassword, EnvironmentThenSettingsFileElseNone) {
  using State = addpsettings::LoadResult::State;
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
    // nullptr stands for an unset variable and "" for one set to nothing; both fall through to the
    // settings.
    const char* environment;
    addpsettings::LoadResult settings;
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
    // An empty sourcePart is found at position 0 of any string, so rows without one leave the
    // source unchecked.
    EXPECT_NE(d.source.find(c.sourcePart), std::string::npos) << c.name << ": " << d.source;
    EXPECT_NE(d.error.find(c.errorPart), std::string::npos) << c.name << ": " << d.error;
    // Closes the same gap for errors: with an empty errorPart the search above always succeeds, so
    // this line demands that the error really is empty.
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
  const Case cases[] = {
      {"protected Windows copy",
       FirewallFixFor(false, false, true, program),
       {"an administrator lets them in with:", "netsh advfirewall firewall add rule", "program=\"" + program + "\""},
       {"no rule is suggested"}},
      {"Windows copy in a user's folder",
       WithheldForUnprotectedCopy(userCopy),
       {"addp:    port 2362); no rule is suggested for " + userCopy + ":\n",
        "addp:    not only administrators may change it", "below Program Files"},
       {"netsh", "lets them in with"}},
      {"Linux", FirewallFixFor(true, false, false, ""), {"lets them in with:", "firewall-cmd"}, {"netsh"}},
  };
  for (const Case& c : cases) {
    // The first two arguments are the same for each row, so differences in the output come from
    // the fix alone.
    const std::string out = NoAnswerDiagnosis({}, true, c.fix);
    for (const std::string& s : c.said)
      EXPECT_NE(out.find(s), std::string::npos) << c.name << ": " << s << " in\n" << out;
    // The user-folder row would still pass the loop above if a netsh rule were printed beside the
    // refusal; only this check catches that.
    for (const std::string& s : c.unsaid)
      EXPECT_EQ(out.find(s), std::string::npos) << c.name << ": " << s << " in\n" << out;
  }
}

}  // namespace
}  // namespace addpcli
