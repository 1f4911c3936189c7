// The simulator's program: it refuses a network that is not isolated and
// says what is wrong with its device sources before it starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "netguard.h"
#include "program_run.h"

namespace {

// The simulator program answers only on an isolated network: a link that
// is neither loopback nor one of the bench's (addp*, veth*) stops it.
TEST(AddpDevsimProgram, RefusesANetworkThatIsNotIsolated) {
  std::string why;
  ASSERT_TRUE(EnterPrivateNetwork(&why)) << why;  // a namespace of this test's own
  const std::vector<std::string> run = {"--generate", "1", "--duration-ms", "50"};
  ProgramRun result = RunProgram(ADDP_DEVSIM_PATH, run);
  EXPECT_EQ(result.exitCode, 0) << result.err;

  std::string ip;
  for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(candidate, X_OK) == 0) ip = candidate;
  if (ip.empty()) GTEST_SKIP() << "no ip command to add a link";
  if (RunProgram(ip, {"link", "add", "lan0", "type", "veth", "peer", "name", "lan1"}).exitCode != 0)
    GTEST_SKIP() << "cannot add a link here";

  result = RunProgram(ADDP_DEVSIM_PATH, run);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("not isolated"), std::string::npos) << result.err;
  std::vector<std::string> anyway = run;
  anyway.push_back("--any-network");
  result = RunProgram(ADDP_DEVSIM_PATH, anyway);
  EXPECT_EQ(result.exitCode, 0) << result.err;

  EXPECT_EQ(RunProgram(ip, {"link", "del", "lan0"}).exitCode, 0);
}

TEST(AddpDevsimProgram, ReportsBadDeviceSourcesWithoutStarting) {
  char path[] = "/tmp/addp-devsim-test-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "[device]\nmac = 02:4F:4B:00:00:01\nport-count = 999\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--devices", path}, "line 3: port-count: not a number in range"},
      {{"--devices", "/nonexistent/devices.ini"}, "cannot read /nonexistent/devices.ini"},
      {{"--device", "host-name=x"}, "a device needs mac=..."},
      {{"--generate", "many"}, "--generate needs a count"},
      {{"--malformed", "often", "--generate", "1"}, "malformed: not one of"},
      {{}, "no devices"},
      {{"--generate", "1", "--netns", "/nonexistent/netns"}, "cannot enter /nonexistent/netns"},
  };
  for (const auto& [args, expected] : cases) {
    const ProgramRun result = RunProgram(ADDP_DEVSIM_PATH, args);
    EXPECT_EQ(result.exitCode, 1) << expected;
    EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
  }
  std::remove(path);
}

}  // namespace
