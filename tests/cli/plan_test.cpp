// The plan file of addp apply: what a spreadsheet writes is read, every
// error is named with its line, and discover --csv reads back as a plan.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "cli_support.h"
#include "plan.h"
#include "plan_checks.h"

namespace addpcli {
namespace {

// Runs the plan's path on strings in memory: ParsePlan turns CSV text into numbered device lines
// or errors, DiscoveryCsv writes devices in a form that ParsePlan takes back, and
// CheckPlanConflicts and UnreachedSubnets compare the parsed lines with the devices found and this
// host's addresses. Line numbers count the lines of the text from 1, skipped ones included, and 0
// marks an error of the plan as a whole. Ip and Device build the inputs and dereference the
// parsers' results unchecked, so they take valid literals only.
uint32_t Ip(const char* text) { return *ParseIpv4(text); }

TEST(Plan, ReadsWhatASpreadsheetWrites) {
  // Covers a UTF-8 byte-order mark, a header in capitals, CRLF, a comment, an empty line, padded
  // and quoted fields, and a row of bare commas. The comma in "box, left" must not split its
  // field, and a fifth column must not disturb the first four.
  const std::string text =
      "\xEF\xBB\xBF"
      "MAC,IP,MASK,GATEWAY,host name\r\n"
      "# cabinet 3\r\n"
      "\r\n"
      "  02:4F:4B:00:00:01 , 10.2.0.5 ,255.255.255.0,10.2.0.1,\"box, left\"\r\n"
      "\"02-4f-4b-00-00-02\",\"DHCP\",,,\"say \"\"hi\"\"\"\r\n"
      ",,,\r\n"
      "02:4F:4B:00:00:03,192.168.7.9,255.255.255.255,0.0.0.0";  // no newline at the end; no gateway
  const Plan plan = ParsePlan(text);
  // The streamed errors[0] is evaluated only when the check fails, and then the list has an entry.
  ASSERT_TRUE(plan.errors.empty()) << plan.errors[0].message;
  ASSERT_EQ(plan.lines.size(), 3u);
  EXPECT_EQ(plan.lines[0].lineNumber, 4u);
  EXPECT_EQ(FormatMac(plan.lines[0].mac.bytes), "02:4F:4B:00:00:01");
  EXPECT_FALSE(plan.lines[0].dhcp);
  EXPECT_EQ(plan.lines[0].ip, Ip("10.2.0.5"));
  EXPECT_EQ(plan.lines[0].mask, Ip("255.255.255.0"));
  EXPECT_EQ(plan.lines[0].gateway, Ip("10.2.0.1"));
  EXPECT_EQ(plan.lines[1].lineNumber, 5u);
  EXPECT_EQ(FormatMac(plan.lines[1].mac.bytes), "02:4F:4B:00:00:02");
  EXPECT_TRUE(plan.lines[1].dhcp);
  EXPECT_EQ(plan.lines[2].lineNumber, 7u);
  EXPECT_EQ(plan.lines[2].gateway, 0u);
}

// Each malformed plan names the line of its fault; a plan with several
// faults names every one.
TEST(Plan, EveryErrorIsNamedWithItsLine) {
  struct Case {
    // As a C string the text ends at its first NUL, so the two UTF-16 rows arrive as little more
    // than their byte-order marks, which must be enough to recognise them.
    const char* text;
    size_t line;
    const char* message;
  };
  const Case cases[] = {
      {"02:4F:4B:00:00:1,10.0.0.2,255.0.0.0,10.0.0.1\n", 1, "\"02:4F:4B:00:00:1\" is not a MAC address"},
      {"# c\n02:4F:4B:00:00:01;10.0.0.2;255.0.0.0;10.0.0.1\n", 2,
       "fields separated by ';' (as spreadsheets write them in many languages); a plan separates them with ','"},
      {"mac;ip;mask;gateway\r\n02:4F:4B:00:00:01;10.0.0.2;255.0.0.0;10.0.0.1\r\n02:4F:4B:00:00:02;dhcp;;\r\n", 1,
       "fields separated by ';' (as spreadsheets write them in many languages) here and on 2 more lines"},
      {"\xFF\xFEm\0a\0c\0,\0", 0, "the plan is UTF-16 text (a little-endian byte-order mark)"},
      {"\xFE\xFF\0m\0a\0c", 0, "the plan is UTF-16 text (a big-endian byte-order mark)"},
      {"FF:FF:FF:FF:FF:FF,dhcp\n", 1, "FF:FF:FF:FF:FF:FF stands for every device"},
      {"02:4F:4B:00:00:01,10.0.0.256,255.0.0.0,10.0.0.1\n", 1,
       "\"10.0.0.256\" is not a dotted IPv4 address (IP address)"},
      {"02:4F:4B:00:00:01,10.0.0.2,255.0.0,10.0.0.1\n", 1, "(subnet mask)"},
      {"02:4F:4B:00:00:01,10.0.0.2,255.0.0.0,gw\n", 1, "(gateway)"},
      {"02:4F:4B:00:00:01,10.0.0.2,255.0.255.0,10.0.0.1\n", 1, "subnet mask 255.0.255.0 is not contiguous"},
      {"02:4F:4B:00:00:01,10.0.0.2,255.255.255.0,10.0.1.1\n", 1,
       "gateway 10.0.1.1 is outside the subnet 10.0.0.0/255.255.255.0"},
      {"02:4F:4B:00:00:01,10.0.0.2,255.255.255.0\n", 1, "expected MAC,IP,MASK,GATEWAY or MAC,dhcp"},
      {"02:4F:4B:00:00:01\n", 1, "expected MAC,IP,MASK,GATEWAY or MAC,dhcp"},
      {"02:4F:4B:00:00:01,dhcp,255.0.0.0\n", 1, "a dhcp line takes no subnet mask or gateway"},
      {"02:4F:4B:00:00:01,\"dhcp\n", 1, "a quoted field is not closed"},
      {"02:4F:4B:00:00:01,\"dhcp\"x\n", 1, "text follows its closing quote"},
      {"02:4F:4B:00:00:01,dhcp\r\n02-4f-4b-00-00-01,10.0.0.2,255.0.0.0,10.0.0.1\r\n", 2,
       "02:4F:4B:00:00:01 is already on line 1"},
      {"02:4F:4B:00:00:01,10.0.0.2,255.0.0.0,10.0.0.1\n02:4F:4B:00:00:02,10.0.0.2,255.0.0.0,10.0.0.1\n", 2,
       "IP address 10.0.0.2 is already given to line 1"},
      {"mac,ip,mask,gateway\nMAC,IP,MASK,GATEWAY\n", 2, "\"MAC\" is not a MAC address"},
      {"# nothing but a comment\n\n", 0, "the plan has no device line"},
      {"", 0, "the plan has no device line"},
  };
  for (const Case& c : cases) {
    const Plan plan = ParsePlan(c.text);
    // Exactly one error: a faulty line must not also bring "the plan has no device line", even
    // when it is the only one.
    ASSERT_EQ(plan.errors.size(), 1u) << c.text;
    EXPECT_EQ(plan.errors[0].lineNumber, c.line) << c.text;
    EXPECT_NE(plan.errors[0].message.find(c.message), std::string::npos) << c.text << " -> " << plan.errors[0].message;
  }

  // UTF-16 without a byte-order mark: its NUL bytes tell it.
  const std::string utf16 = std::string(
      "0\0"
      "2\0:\0"
      "4\0F\0",
      10);
  // The explicit length 10 keeps the NULs in the string. Its literal is split wherever a digit
  // follows a NUL, since \02 would read as a single octal escape.
  const Plan wide = ParsePlan(utf16);
  ASSERT_EQ(wide.errors.size(), 1u);
  EXPECT_EQ(wide.errors[0].message,
            "the plan is UTF-16 text (NUL bytes between its characters); save it as CSV in "
            "UTF-8 or ASCII");

  const Plan several = ParsePlan("x,dhcp\n02:4F:4B:00:00:01,dhcp\ny,dhcp\n");
  ASSERT_EQ(several.errors.size(), 2u);
  EXPECT_EQ(several.errors[0].lineNumber, 1u);
  EXPECT_EQ(several.errors[1].lineNumber, 3u);
  EXPECT_EQ(FormatPlanError("cabinet.csv", several.errors[1]),
            "cabinet.csv:3: \"y\" is not a MAC address like 02:4F:4B:01:02:03");
  // A field from the file is shown as plain text, cut to a short quote.
  const Plan hostile = ParsePlan(std::string("\x1b[2J") + std::string(100, 'A') + ",dhcp\n");
  ASSERT_EQ(hostile.errors.size(), 1u);
  EXPECT_EQ(hostile.errors[0].message.find('\x1b'), std::string::npos);
  // The field alone has 104 characters (4 of the escape sequence and 100 letters), so a message
  // this short proves the cut.
  EXPECT_LT(hostile.errors[0].message.size(), 100u);
}

TEST(Plan, ContiguousMasks) {
  for (const char* mask : {"0.0.0.0", "128.0.0.0", "255.255.254.0", "255.255.255.252", "255.255.255.255"})
    EXPECT_TRUE(IsContiguousMask(Ip(mask))) << mask;
  for (const char* mask : {"0.255.255.255", "255.0.255.0", "255.255.255.253", "254.255.255.0"})
    EXPECT_FALSE(IsContiguousMask(Ip(mask))) << mask;
}

ADDPDeviceInfo Device(const char* mac, const char* ip, bool dhcp, const char* host) {
  ADDPDeviceInfo d{};
  std::memcpy(d.macAddress, ParseMac(mac)->bytes, 6);
  d.ipAddress = Ip(ip);
  d.subnetMask = Ip("255.255.0.0");
  d.gatewayAddress = Ip("10.9.0.1");
  d.dhcpEnabled = dhcp ? 1 : 0;
  std::strncpy(d.hostName, host, sizeof d.hostName - 1);
  std::strncpy(d.productName, "ReriRerure TS 4", sizeof d.productName - 1);
  // Says which fields the device reported; the tests below clear bits here to make a field
  // missing.
  d.presentFields = ADDP_FIELD_MAC | ADDP_FIELD_IP | ADDP_FIELD_MASK | ADDP_FIELD_GATEWAY | ADDP_FIELD_DHCP |
                    ADDP_FIELD_HOST_NAME | ADDP_FIELD_PRODUCT_NAME;
  return d;
}

// discover --csv, unedited, is a plan that leaves every device as it is;
// device texts cannot break its columns or become spreadsheet formulas.
TEST(Plan, DiscoveryCsvReadsBackAsAPlan) {
  const ADDPDeviceInfo fixed = Device("02:4F:4B:00:00:01", "10.9.0.5", false, "=HYPERLINK(\"x\"),\r\nbox");
  const ADDPDeviceInfo dhcp = Device("02:4F:4B:00:00:02", "10.9.0.6", true, " left ");
  const std::string rowFixed = DiscoveryCsvRow(fixed);
  // The layers show in the result: control characters are escaped, the leading '=' gets an
  // apostrophe, and the field is quoted with its inner quotes doubled because it holds a comma and
  // quotes.
  EXPECT_EQ(rowFixed,
            "02:4F:4B:00:00:01,10.9.0.5,255.255.0.0,10.9.0.1,\"'=HYPERLINK(\"\"x\"\"),\\x0D\\x0Abox\","
            "ReriRerure TS 4");
  EXPECT_EQ(DiscoveryCsvRow(dhcp), "02:4F:4B:00:00:02,dhcp,,,\" left \",ReriRerure TS 4");
  ADDPDeviceInfo again = fixed;  // the same device heard on a second interface
  again.interfaceAddress = 1;
  const std::string csv = DiscoveryCsv({fixed, dhcp, again});
  // Three records give two rows, one for each MAC; a second row for the same device would make
  // ParsePlan report a duplicate.
  EXPECT_EQ(csv, DiscoveryCsvHeader() + "\n" + rowFixed + "\n" + DiscoveryCsvRow(dhcp) + "\n");
  const Plan plan = ParsePlan(csv);
  ASSERT_TRUE(plan.errors.empty()) << plan.errors[0].message;
  ASSERT_EQ(plan.lines.size(), 2u);
  EXPECT_EQ(plan.lines[0].ip, fixed.ipAddress);
  EXPECT_EQ(plan.lines[0].mask, fixed.subnetMask);
  EXPECT_EQ(plan.lines[0].gateway, fixed.gatewayAddress);
  EXPECT_TRUE(plan.lines[1].dhcp);

  // A device that reports no gateway (or no address) becomes a comment
  // that says so, and the file stays a plan.
  ADDPDeviceInfo noGateway = Device("02:4F:4B:00:00:03", "10.9.0.7", false, "box\n3");
  // The gateway value stays in the record and only its bit goes, so the output must follow
  // presentFields and not the number.
  noGateway.presentFields &= ~ADDP_FIELD_GATEWAY;
  ADDPDeviceInfo nothing = Device("02:4F:4B:00:00:04", "0.0.0.0", false, "");
  nothing.presentFields = ADDP_FIELD_MAC;
  const std::string partial = DiscoveryCsv({fixed, noGateway, nothing});
  // The line break in the host name has to be escaped here, or the text after it would start a new
  // line outside the comment and be read as a device line.
  EXPECT_NE(partial.find("\n# 02:4F:4B:00:00:03: reports no gateway now 10.9.0.7 mask 255.255.0.0 (box\\x0A3, "
                         "ReriRerure TS 4); to plan it, write 02:4F:4B:00:00:03,IP,MASK,GATEWAY (0.0.0.0: no gateway) "
                         "or 02:4F:4B:00:00:03,dhcp\n"),
            std::string::npos)
      << partial;
  EXPECT_NE(partial.find("\n# 02:4F:4B:00:00:04: reports no IP address, subnet mask or gateway; to plan it"),
            std::string::npos)
      << partial;
  const Plan partialPlan = ParsePlan(partial);
  ASSERT_TRUE(partialPlan.errors.empty()) << partialPlan.errors[0].message;
  // Only the complete device counts; the two comments plan nothing.
  EXPECT_EQ(partialPlan.lines.size(), 1u);

  std::vector<std::string> fields;
  ASSERT_TRUE(SplitCsvRecord(rowFixed, &fields));
  ASSERT_EQ(fields.size(), 6u);
  // Splitting undoes the CSV quoting only: the apostrophe and the \x escapes are part of the
  // field's text.
  EXPECT_EQ(fields[4], "'=HYPERLINK(\"x\"),\\x0D\\x0Abox");

  // A formula behind white space, a full-width one, and one behind a
  // direction override (escaped, so it is text anyway): each reads as text.
  for (const auto& [host, field] :
       std::vector<std::pair<std::string, std::string>>{{" =cmd|' /C calc'!A0", "' =cmd|' /C calc'!A0"},
                                                        {"\uFF1DSUM(A1)", "'\uFF1DSUM(A1)"},
                                                        {"\u202E=1", "\\xE2\\x80\\xAE=1"}}) {
    // The gateway before the field and the comma after it pin the whole field, so a missing or an
    // extra apostrophe fails.
    const std::string row = DiscoveryCsvRow(Device("02:4F:4B:00:00:03", "10.9.0.7", false, host.c_str()));
    EXPECT_NE(row.find(",10.9.0.1," + field + ","), std::string::npos) << row;
  }
}

// The address checks before anything is sent: each faulty line named with
// its reason; a swap of two devices' addresses is a plan, not a conflict.
TEST(PlanChecks, ConflictsAreNamedWithTheirLines) {
  // Keys are spelled as FormatMac writes them. The device that the table below plans, ending in
  // 03, is not among those found, so each address held here belongs to another device. One on DHCP
  // holds its address just the same.
  const std::map<std::string, ADDPDeviceInfo> found = {
      {"02:4F:4B:00:00:01", Device("02:4F:4B:00:00:01", "10.9.0.5", false, "a")},
      {"02:4F:4B:00:00:02", Device("02:4F:4B:00:00:02", "10.9.0.6", false, "b")},
      {"02:4F:4B:00:00:09", Device("02:4F:4B:00:00:09", "10.9.0.99", false, "not in any plan")},
      {"02:4F:4B:00:00:0A", Device("02:4F:4B:00:00:0A", "10.9.0.77", true, "on DHCP, not in any plan")},
  };
  const std::vector<HostAddress> host = {{"lo", Ip("127.0.0.1"), Ip("255.0.0.0")},
                                         {"eth0", Ip("10.9.0.2"), Ip("255.255.0.0")}};
  struct Case {
    const char* line;     // one device line (line 2 of the plan, after the header)
    const char* message;  // empty: no conflict
    // True in the rows where the address or mask is unusable on any network, such as loopback or
    // multicast; false where it clashes with a found device, this host, the line's gateway or the
    // edge of its subnet.
    bool fixed;
  };
  const char* const kMac = "02:4F:4B:00:00:03";
  const Case cases[] = {
      {",10.9.0.50,255.255.0.0,10.9.0.1", "", false},
      {",10.9.0.99,255.255.0.0,10.9.0.1",
       "IP address 10.9.0.99 is held by 02:4F:4B:00:00:09 (found by the search), which the plan does not move", false},
      {",10.9.0.77,255.255.0.0,10.9.0.1", "IP address 10.9.0.77 is held by 02:4F:4B:00:00:0A", false},
      {",10.9.0.0,255.255.0.0,10.9.0.1", "IP address 10.9.0.0 is the network address of 10.9.0.0/255.255.0.0", false},
      {",10.9.255.255,255.255.0.0,10.9.0.1", "IP address 10.9.255.255 is the broadcast address of 10.9.0.0/255.255.0.0",
       false},
      {",10.9.0.1,255.255.0.0,10.9.0.1", "IP address 10.9.0.1 is the line's own gateway", false},
      {",10.9.0.2,255.255.0.0,10.9.0.1", "IP address 10.9.0.2 is an address of this host (eth0)", false},
      {",0.0.0.0,255.255.0.0,0.0.0.0", "IP address 0.0.0.0 is no address", true},
      {",0.1.2.3,255.0.0.0,0.0.0.0", "IP address 0.1.2.3 is in 0.0.0.0/8", true},
      {",255.255.255.255,255.255.255.255,0.0.0.0", "IP address 255.255.255.255 is the broadcast address", true},
      {",127.0.0.1,255.0.0.0,0.0.0.0", "IP address 127.0.0.1 is a loopback address", true},
      {",224.0.5.128,255.255.255.0,0.0.0.0", "IP address 224.0.5.128 is the ADDP multicast group", true},
      {",239.1.2.3,255.255.255.0,0.0.0.0", "IP address 239.1.2.3 is a multicast address", true},
      {",10.9.0.50,0.0.0.0,0.0.0.0", "subnet mask 0.0.0.0 leaves no network", true},
      {",10.9.0.50,255.255.255.254,0.0.0.0", "", false},  // a /31 has no network or broadcast address
      {",10.9.0.51,255.255.255.255,0.0.0.0", "", false},
      {",dhcp", "", false},
  };
  for (const Case& c : cases) {
    const Plan plan = ParsePlan(std::string("mac,ip,mask,gateway\n") + kMac + c.line + "\n");
    ASSERT_TRUE(plan.errors.empty()) << c.line << ": " << plan.errors[0].message;
    const std::vector<Conflict> conflicts = CheckPlanConflicts(plan.lines, found, host);
    if (!*c.message) {
      EXPECT_TRUE(conflicts.empty()) << c.line << ": " << conflicts[0].message;
      continue;
    }
    ASSERT_EQ(conflicts.size(), 1u) << c.line;
    EXPECT_EQ(conflicts[0].lineNumber, 2u) << c.line;
    EXPECT_NE(conflicts[0].message.find(c.message), std::string::npos) << c.line << ": " << conflicts[0].message;
    EXPECT_EQ(conflicts[0].fixed, c.fixed) << c.line;
  }

  // Two devices that swap addresses, and one that leaves its address for
  // DHCP so another takes it: no conflict. A device that keeps its own
  // address is none either.
  const Plan swap = ParsePlan(
      "02:4F:4B:00:00:01,10.9.0.6,255.255.0.0,10.9.0.1\n02:4F:4B:00:00:02,10.9.0.5,255.255.0.0,10.9.0.1\n"
      "02:4F:4B:00:00:09,dhcp\n02:4F:4B:00:00:03,10.9.0.99,255.255.0.0,10.9.0.1\n");
  ASSERT_TRUE(swap.errors.empty());
  EXPECT_TRUE(CheckPlanConflicts(swap.lines, found, host).empty());
  const Plan keeps = ParsePlan("02:4F:4B:00:00:01,10.9.0.5,255.255.0.0,10.9.0.254\n");
  EXPECT_TRUE(CheckPlanConflicts(keeps.lines, found, host).empty());
  // A device that the plan leaves where it is keeps its address from others.
  const Plan stays =
      ParsePlan("02:4F:4B:00:00:01,10.9.0.5,255.255.0.0,10.9.0.1\n02:4F:4B:00:00:02,10.9.0.5,255.255.0.0,10.9.0.1\n");
  ASSERT_FALSE(stays.errors.empty()) << "two lines with one address are a plan error already";
  const Plan several = ParsePlan(
      "02:4F:4B:00:00:05,10.9.0.0,255.255.0.0,10.9.0.0\n02:4F:4B:00:00:06,dhcp\n"
      "02:4F:4B:00:00:07,10.9.0.6,255.255.0.0,10.9.0.1\n");
  ASSERT_TRUE(several.errors.empty());
  const auto conflicts = CheckPlanConflicts(several.lines, found, host);
  ASSERT_EQ(conflicts.size(), 3u);
  EXPECT_EQ(conflicts[0].lineNumber, 1u);
  EXPECT_EQ(conflicts[1].lineNumber, 1u);
  EXPECT_EQ(conflicts[2].lineNumber, 3u);
}

TEST(PlanChecks, SubnetsNoInterfaceReachesAreWarnedOf) {
  const std::vector<HostAddress> host = {{"lo", Ip("127.0.0.1"), Ip("255.0.0.0")},
                                         {"eth0", Ip("10.9.0.2"), Ip("255.255.0.0")}};
  std::string text;
  // A single digit follows the "0", so this way of building the MAC works up to 9.
  for (int i = 1; i <= 7; ++i)
    text += "02:4F:4B:00:00:0" + std::to_string(i) + ",192.168.5." + std::to_string(i) + ",255.255.255.0,0.0.0.0\n";
  text += "02:4F:4B:00:00:08,10.9.1.1,255.255.255.0,10.9.1.254\n02:4F:4B:00:00:09,10.0.0.9,255.0.0.0,10.0.0.1\n";
  const Plan plan = ParsePlan(text);
  ASSERT_TRUE(plan.errors.empty()) << plan.errors[0].message;
  const std::vector<std::string> warnings = UnreachedSubnets(plan.lines, host);
  // Lines are grouped by subnet, so seven devices give one warning; it lists five line numbers and
  // counts the remaining two.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "no interface of this host is on 192.168.5.0/255.255.255.0 (lines 1, 2, 3, 4, 5 and 2 more): its devices "
            "will answer ADDP but not IP from here");
  // With a mask of 0 there is no subnet to compare with, so no warning is expected instead of one
  // for each subnet.
  EXPECT_TRUE(UnreachedSubnets(plan.lines, {{"x", Ip("10.9.0.2"), 0}}).empty()) << "masks not known";

  std::set<size_t> lines;
  EXPECT_TRUE(ParseLineList("7,12", &lines));
  EXPECT_EQ(lines, (std::set<size_t>{7, 12}));
  // 0 is refused because lines count from 1, and a trailing comma because a number must follow it.
  // What a failed call leaves in the set is not checked.
  for (const char* bad : {"", "0", "7,", "x", "7;12", "-1"}) EXPECT_FALSE(ParseLineList(bad, &lines)) << bad;
}

}  // namespace
}  // namespace addpcli
