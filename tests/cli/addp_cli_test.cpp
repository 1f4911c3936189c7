// The addp program against simulated devices: exit codes, output, and where
// the password comes from.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "addp.h"
#include "devsim.h"
#include "flooder.h"
#include "netguard.h"
#include "program_run.h"
#include "devsim_wire.h"

namespace {

using namespace std::chrono_literals;
using devsim::DeviceConfig;
using devsim::Mac;

using CliRun = ProgramRun;

// addp with the repository's settings file (the factory default password)
// unless env names another.
CliRun RunAddp(const std::vector<std::string>& args, std::map<std::string, const char*> env = {},
               const std::string& input = "/dev/null") {
  env.emplace("ADDP_SETTINGS", ADDP_SHIPPED_SETTINGS);
  return RunProgram(ADDP_CLI_PATH, args, env, input);
}

// A file holding text, removed at the end of the test.
class TextFile {
 public:
  explicit TextFile(const std::string& text) {
    char pattern[] = "/tmp/addp-cli-test-XXXXXX";
    const int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    path_ = pattern;
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  ~TextFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class AddpCliTest : public testing::Test {
 protected:
  void SetUp() override {
    DeviceConfig a = devsim::MakeFullDevice(1, "right");
    a.hostName = "box \"one\"\\\x1b[2J";  // quote, backslash, terminal escape
    a_ = a.mac;
    simulator_.AddDevice(a);
    DeviceConfig b = devsim::MakeFullDevice(2, devsim::kFactoryPassword);
    b.refusalResult = 3;
    b.refusalErrorCode = 7;
    b.refusalMessage = "Access denied";
    b_ = b.mac;
    simulator_.AddDevice(b);
    DeviceConfig mute = devsim::MakeFullDevice(3, "right");
    mute.noCommandReply = true;
    mute_ = mute.mac;
    simulator_.AddDevice(mute);
    std::string why;
    ASSERT_TRUE(simulator_.Start(&why)) << why;
  }

  static std::string Text(const Mac& mac) { return devsim::wire::FormatMac(mac); }

  devsim::Simulator simulator_;
  Mac a_{}, b_{}, mute_{};
  const Mac absent_ = {0x02, 0x4F, 0x4B, 0x77, 0x77, 0x77};
};

TEST_F(AddpCliTest, DiscoverListsEveryDeviceWithHostNamesAsPlainText) {
  const CliRun table = RunAddp({"discover", "--timeout-ms", "1500", "--idle-ms", "400"});
  EXPECT_EQ(table.exitCode, 0) << table.err;
  for (const Mac& m : {a_, b_, mute_}) EXPECT_NE(table.out.find(Text(m)), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("box \"one\"\\\\\\x1B[2J"), std::string::npos) << table.out;
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos) << "a device text reached the terminal raw";

  // Grouped short options and --option=value, as getopt_long takes them.
  const CliRun json = RunAddp({"discover", "-jt", "1500", "--idle-ms=400"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out.front(), '[');
  EXPECT_NE(json.out.find("\"hostName\": \"box \\\"one\\\"\\\\\\u001B[2J\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"mac\": \"" + Text(b_) + "\""), std::string::npos) << json.out;
}

// The receive ports of the settings file: the search goes out from the
// first free one; when the range is taken it still runs, from a port the
// system picks, and says so.
TEST_F(AddpCliTest, SearchesFromTheConfiguredReceivePortsAndSaysWhenTheyAreTaken) {
  const TextFile settings("receive-ports = 41100-41100\n");
  const int stranger = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(stranger, 0);
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "range taken" : "range free");
    if (taken) {
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      at.sin_port = htons(41100);
      ASSERT_EQ(bind(stranger, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    }
    simulator_.ClearRequests();
    const CliRun run =
        RunAddp({"discover", "--timeout-ms", "1500", "--idle-ms", "400"}, {{"ADDP_SETTINGS", settings.path().c_str()}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // (Only the range's: tests beside this one in the namespace search too.)
    size_t fromTheRange = 0;
    for (const auto& r : simulator_.Requests()) fromTheRange += r.sourcePort == 41100 ? 1 : 0;
    EXPECT_EQ(fromTheRange, taken ? 0u : 1u);
    EXPECT_EQ(
        run.err.find("every receive port (41100-41100, receive-ports in addp.conf) was in use") != std::string::npos,
        taken)
        << run.err;
  }
  close(stranger);
}

TEST_F(AddpCliTest, InfoShowsOneDeviceOrTimesOut) {
  const CliRun info = RunAddp({"info", Text(b_), "--"});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("oku-000002"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(devsim::wire::FormatIpv4(*devsim::MakeFullDevice(2, "").ipAddress)), std::string::npos);

  const CliRun missing = RunAddp({"info", Text(absent_)});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.err.find("did not answer"), std::string::npos) << missing.err;
}

TEST_F(AddpCliTest, CommandOutcomesGiveTheirExitCodes) {
  // Refused: the device's result, code and text.
  CliRun run = RunAddp({"reboot", Text(b_)}, {{"ADDP_PASSWORD", "guess"}});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("result 3, error code 7: Access denied"), std::string::npos) << run.err;
  EXPECT_FALSE(simulator_.Device(b_)->password.empty());

  // Accepted, with the password from the environment.
  run = RunAddp({"set-network", Text(a_), "10.60.0.5", "255.255.255.0", "10.60.0.1"}, {{"ADDP_PASSWORD", "right"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(simulator_.Device(a_)->ipAddress, inet_addr("10.60.0.5"));
  EXPECT_EQ(simulator_.Device(a_)->dhcpEnabled, 0);

  run = RunAddp({"dhcp", Text(a_)}, {{"ADDP_PASSWORD", "right"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(simulator_.Device(a_)->dhcpEnabled, 1);

  // No reply to a command, no answer at all.
  run = RunAddp({"dhcp", Text(mute_)}, {{"ADDP_PASSWORD", "right"}});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  run = RunAddp({"reboot", Text(absent_)}, {{"ADDP_PASSWORD", "right"}});
  EXPECT_EQ(run.exitCode, 3) << run.err;
}

TEST_F(AddpCliTest, WithoutAPasswordTheDefaultIsUsedAndSaid) {
  // Device b has the factory password, default-password of the settings file.
  CliRun run = RunAddp({"dhcp", Text(b_)});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("no password given: using the devices' default password from the settings file " +
                         std::string(ADDP_SHIPPED_SETTINGS)),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("mxqe"), std::string::npos) << "the password was printed";

  // ADDP_DEFAULT_PASSWORD replaces it; so does another settings file.
  run = RunAddp({"dhcp", Text(a_)}, {{"ADDP_DEFAULT_PASSWORD", "right"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = RunAddp({"dhcp", Text(b_)}, {{"ADDP_DEFAULT_PASSWORD", "right"}});
  EXPECT_EQ(run.exitCode, 4) << run.err;
  const TextFile other("# another\ndefault-password = right\n");
  run = RunAddp({"dhcp", Text(a_)}, {{"ADDP_SETTINGS", other.path().c_str()}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find(other.path()), std::string::npos) << run.err;

  const auto requests = simulator_.Requests();
  ASSERT_FALSE(requests.empty());
  const auto last = devsim::wire::ParseRequest(requests.back().datagram);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->password, "right");
}

// --password-stdin takes one line of standard input, before ADDP_PASSWORD;
// no line is an error, not the default.
TEST_F(AddpCliTest, PasswordStdinReadsOneLine) {
  const TextFile line("right\r\nsecond line\n");
  CliRun run = RunAddp({"dhcp", "--password-stdin", Text(a_)}, {{"ADDP_PASSWORD", "wrong"}}, line.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("default"), std::string::npos) << run.err;
  const TextFile unterminated("right");
  run = RunAddp({"dhcp", Text(a_), "--password-stdin"}, {}, unterminated.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;

  simulator_.ClearRequests();
  for (const std::string& text : {std::string(), std::string("\n"), std::string(256, 'p') + "\n"}) {
    const TextFile input(text);
    run = RunAddp({"reboot", "--password-stdin", Text(b_)}, {}, input.path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_FALSE(run.err.empty());
  }
  EXPECT_TRUE(simulator_.Requests().empty()) << "the default password was sent";
}

// No default password to fall back on: none configured, or a settings file
// that cannot be used. Nothing is sent and the reason is said.
TEST_F(AddpCliTest, WithoutADefaultPasswordNothingIsSent) {
  const TextFile noKey("# nothing set\nother = 1\n");
  const TextFile broken("default-password mxqe\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/nonexistent/addp.conf", "/nonexistent/addp.conf: no such file"},
      {noKey.path(), "no default password configured (default-password in " + noKey.path()},
      {broken.path(), broken.path() + ": line 1: not a \"key = value\" line"},
  };
  simulator_.ClearRequests();
  for (const auto& [settings, expected] : cases) {
    const CliRun run = RunAddp({"reboot", Text(b_)}, {{"ADDP_SETTINGS", settings.c_str()}});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("mxqe"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(simulator_.Requests().empty());
}

TEST_F(AddpCliTest, HelpAndVersion) {
  const std::string version = std::to_string(ADDP_VERSION_MAJOR) + "." + std::to_string(ADDP_VERSION_MINOR) + "." +
                              std::to_string(ADDP_VERSION_PATCH);
  for (const char* option : {"--version", "-V"}) {
    const CliRun run = RunAddp({option});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "addp (ADDP tools) " + version + "\n");
  }
  for (const char* command : {"discover", "info", "set-network", "dhcp", "reboot", "watch"}) {
    for (const char* option : {"--help", "-h"}) {
      const CliRun run = RunAddp({command, option});
      EXPECT_EQ(run.exitCode, 0) << command;
      EXPECT_EQ(run.out.rfind(std::string("usage: addp ") + command, 0), 0u) << run.out;
    }
  }
  const CliRun help = RunAddp({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("2 usage error, 3 no answer, 4 refused"), std::string::npos) << help.out;
}

// Usage errors: status 2, one line saying what is wrong and one naming the
// help, not the whole help text; nothing is sent.
TEST_F(AddpCliTest, UsageErrorsSendNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"--frobnicate"},
      {"reboot"},
      {"reboot", "02:4F:4B:00:00"},
      {"reboot", "FF:FF:FF:FF:FF:FF"},
      {"reboot", Text(a_), "extra"},
      {"reboot", "--password", "x", Text(a_)},
      {"set-network", Text(a_), "10.0.0.1", "255.0.0.0"},
      {"set-network", Text(a_), "10.0.0.1", "255.0.0.0", "10.0.0.256"},
      {"discover", "--timeout-ms", "0"},
      {"discover", "--timeout-ms"},
      {"discover", "--json=yes"},
      {"discover", "-x"},
      {"discover", "--everything"},
      {"discover", "extra"},
      {"discover", "--mac", "02:4F:4B:00:00"},
      {"discover", "--subnet", "10.0.0.0"},
      {"discover", "--subnet=10.0.0.0/40"},
      {"discover", "--product="},
      {"watch", "--interval", "0"},
      {"watch", "--interval=5s"},
      {"watch", "--interval"},
      {"watch", "--timeout-ms", "100"},
      {"watch", "extra"},
      {"watch", "--subnet", "x/8"},
      {"info"},
  };
  simulator_.ClearRequests();
  for (const auto& args : cases) {
    const CliRun run = RunAddp(args, {{"ADDP_PASSWORD", "right"}});
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(run.exitCode, 2) << joined;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << joined << run.err;
    EXPECT_NE(run.err.find("--help' for more information"), std::string::npos) << run.err;
  }
  // A password that is too long is a local error, not a usage one.
  const std::string tooLong(256, 'p');
  const CliRun run = RunAddp({"reboot", Text(a_)}, {{"ADDP_PASSWORD", tooLong.c_str()}});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(simulator_.Requests().empty());
}

// A host floods the search with more distinct answers than it holds: what
// was lost is said on standard error, and the exit status is 7, though
// every row printed is a whole answer.
TEST(AddpCliFlood, DiscoverSaysWhatWasLostAndExitsSeven) {
  bench::Flooder flooder;
  ASSERT_TRUE(flooder.Start());
  const CliRun run = RunAddp({"discover", "--csv", "--timeout-ms", "3000", "--idle-ms", "3000"});
  flooder.Finish();
  EXPECT_EQ(run.exitCode, 7) << run.err;
  EXPECT_NE(run.err.find("addp: answers were lost, so devices may be missing from the list: "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("dropped"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("no device answered"), std::string::npos) << run.err;
  const size_t rows = static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
  EXPECT_GT(rows, 1u);
  EXPECT_LE(rows, 1u + ADDP_RESULT_QUEUE_CAP);
  EXPECT_LT(rows, 1u + flooder.sent.load());
}

// addp interfaces, and what discover says when nobody answers: the
// library's own view of the interfaces, with a pair of veth links that a
// search passes over (one up without an address, one down, named with a
// terminal escape).
TEST(AddpCliInterfaces, ListsThemAndExplainsAnEmptySearch) {
  const std::string escaped = "addp-e\x1b";
  const auto shell = [](const std::string& command) {
    return std::system(("PATH=\"$PATH:/usr/sbin:/sbin\"; " + command + " >/dev/null 2>&1").c_str()) == 0;
  };
  if (!shell("ip link add addp-cli0 type veth peer name '" + escaped + "' && ip link set addp-cli0 up"))
    GTEST_SKIP() << "cannot make veth links here";
  struct Cleanup {
    std::function<bool(const std::string&)> shell;
    ~Cleanup() { shell("ip link del addp-cli0"); }
  } cleanup{shell};

  const CliRun table = RunAddp({"interfaces"});
  EXPECT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("lo                    127.0.0.1/8         yes (loopback"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("addp-cli0             -                   no: no IPv4 address"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("addp-e\\x1B"), std::string::npos) << table.out;
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos) << "an interface name reached the terminal raw";

  const CliRun json = RunAddp({"interfaces", "-j"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("{\"name\": \"addp-cli0\", \"address\": null, \"netmask\": null, \"prefixLength\": null, "
                          "\"loopback\": false, \"searched\": false, \"reason\": \"no IPv4 address\"}"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("{\"name\": \"addp-e\\u001B\", \"address\": null, \"netmask\": null, \"prefixLength\": "
                          "null, \"loopback\": false, \"searched\": false, \"reason\": \"down\"}"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("{\"name\": \"lo\", \"address\": \"127.0.0.1\", \"netmask\": \"255.0.0.0\", "
                          "\"prefixLength\": 8, \"loopback\": true"),
            std::string::npos)
      << json.out;

  const CliRun none = RunAddp({"discover", "--timeout-ms", "300"});
  EXPECT_EQ(none.exitCode, 3);
  EXPECT_EQ(none.out, "");
  for (const char* said :
       {"no device answered within 300 ms", "addp: searched: lo 127.0.0.1\n", "addp-cli0 (no IPv4 address)",
        "addp-e\\x1B (down)", "firewall",
        "nft insert rule inet filter input meta nfproto ipv4 udp sport 2362 udp dport 23620-23651 accept", "IGMP"}) {
    EXPECT_NE(none.err.find(said), std::string::npos) << said << " not in:\n" << none.err;
  }

  EXPECT_EQ(RunAddp({"interfaces", "eth0"}).exitCode, 2);
}

}  // namespace
