// addp apply against simulated devices: a cabinet of 64 (fixed and DHCP
// lines, some already as planned, one unknown MAC, one device that refuses
// the password) with the pauses shortened, then the program itself: a
// malformed plan, the final report and status, and Ctrl-C in the middle.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "apply.h"
#include "cli_support.h"
#include "devsim.h"
#include "devsim_wire.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using devsim::DeviceConfig;
using devsim::Mac;

constexpr uint16_t kSetNetwork = 3, kReboot = 5, kDhcp = 7;

std::string Text(const Mac& mac) { return devsim::wire::FormatMac(mac); }

// A file in /tmp, removed at the end of the test.
class TempFile {
 public:
  explicit TempFile(const std::string& text = "") {
    char pattern[] = "/tmp/addp-apply-test-XXXXXX";
    const int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    path_ = pattern;
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }
  std::string Read() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string path_;
};

// The MACs that got a command of the given operations.
std::set<std::string> Commanded(const devsim::Simulator& simulator, std::set<uint16_t> operations) {
  std::set<std::string> out;
  for (const auto& r : simulator.Requests())
    if (operations.count(r.operation)) out.insert(Text(r.target));
  return out;
}

// In-process run of the command with the given timing, its output in files.
struct InProcessRun {
  int status = -1;
  std::string out, err;
};
InProcessRun Apply(std::vector<std::string> args, const addpcli::SequenceTiming& timing) {
  TempFile out, err;
  FILE* o = std::fopen(out.path().c_str(), "w");
  FILE* e = std::fopen(err.path().c_str(), "w");
  addpcli::ApplyEnvironment env;
  env.readPassword = [](bool, char* buffer, size_t size) {
    std::snprintf(buffer, size, "%s", devsim::kFactoryPassword);
    return true;
  };
  env.timing = timing;
  addpcli::StopRequest stop;
  env.stop = &stop;
  env.out = o;
  env.err = e;
  args.insert(args.begin(), "apply");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  InProcessRun run;
  run.status = addpcli::RunApply(static_cast<int>(args.size()), argv.data(), env);
  std::fclose(o);
  std::fclose(e);
  run.out = out.Read();
  run.err = err.Read();
  return run;
}

// The line of the report that names mac.
std::string LineOf(const std::string& report, const Mac& mac) {
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(Text(mac), 0) == 0) return line;
  return {};
}

TEST(AddpApply, ACabinetOf64DevicesEndsAsPlanned) {
  devsim::Simulator simulator;
  std::ostringstream plan;
  plan << "mac,ip,mask,gateway\n";
  std::vector<DeviceConfig> devices;
  for (uint32_t i = 1; i <= 64; ++i) {
    DeviceConfig d = devsim::MakeFullDevice(i, devsim::kFactoryPassword);
    d.rebootSilence = 300ms;
    if (i == 7) d.password = "another";
    if (i != 64) simulator.AddDevice(d);  // line 64's MAC is not in the cabinet
    devices.push_back(d);
    if (i <= 8) {  // as the device already is
      plan << Text(d.mac) << "," << devsim::wire::FormatIpv4(*d.ipAddress) << ",255.0.0.0,10.0.0.1\n";
    } else if (i % 2 == 0) {
      plan << Text(d.mac) << ",dhcp\n";
    } else {
      plan << Text(d.mac) << ",10.20.0." << i << ",255.255.0.0,10.20.0.1\n";
    }
  }
  // Line 7 asks for a change on the device that refuses the password.
  std::string text = plan.str();
  const std::string seventh = Text(devices[6].mac) + "," + devsim::wire::FormatIpv4(*devices[6].ipAddress);
  text.replace(text.find(seventh), seventh.size(), Text(devices[6].mac) + ",10.20.0.7");
  const TempFile file(text);
  std::string why;
  ASSERT_TRUE(simulator.Start(&why)) << why;

  addpcli::SequenceTiming quick;
  quick.afterCommand = quick.beforeReboot = 50ms;
  quick.pollPause = 100ms;
  const std::vector<std::string> search = {"--timeout-ms", "2000", "--idle-ms", "300"};

  // The dry run sends nothing but the search.
  auto args = search;
  args.insert(args.end(), {"--dry-run", file.path()});
  InProcessRun run = Apply(args, quick);
  EXPECT_EQ(run.status, addpcli::kExitNotAllDone) << run.err;  // line 64 is not found
  EXPECT_TRUE(Commanded(simulator, {kSetNetwork, kReboot, kDhcp}).empty());
  EXPECT_NE(run.out.find("64 devices: 7 unchanged, 56 would change, 1 not found"), std::string::npos) << run.out;
  EXPECT_NE(LineOf(run.out, devices[9].mac).find("->  DHCP"), std::string::npos) << run.out;

  simulator.ClearRequests();
  args = search;
  args.push_back(file.path());
  run = Apply(args, quick);
  EXPECT_EQ(run.status, addpcli::kExitNotAllDone) << run.err;
  EXPECT_NE(run.out.find("64 devices in "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(": 55 applied, 7 unchanged, 1 not found, 1 refused"), std::string::npos) << run.out;
  EXPECT_NE(LineOf(run.out, devices[6].mac).find("refused"), std::string::npos) << run.out;
  EXPECT_NE(LineOf(run.out, devices[6].mac).find("error code 1: Invalid password"), std::string::npos) << run.out;
  EXPECT_NE(LineOf(run.out, devices[63].mac).find("not found"), std::string::npos) << run.out;

  // Every device as its line asks; no command at all to the unchanged ones
  // or to the unknown MAC, none but the refused one to device 7.
  for (uint32_t i = 1; i <= 63; ++i) {
    const auto now = simulator.Device(devices[i - 1].mac);
    ASSERT_TRUE(now);
    if (i <= 8) {
      EXPECT_EQ(now->ipAddress, devices[i - 1].ipAddress) << i;
      EXPECT_EQ(now->dhcpEnabled, 0) << i;
    } else if (i % 2 == 0) {
      EXPECT_EQ(now->dhcpEnabled, 1) << i;
    } else {
      EXPECT_EQ(now->ipAddress, inet_addr(("10.20.0." + std::to_string(i)).c_str())) << i;
      EXPECT_EQ(now->subnetMask, inet_addr("255.255.0.0")) << i;
      EXPECT_EQ(now->gatewayAddress, inet_addr("10.20.0.1")) << i;
      EXPECT_EQ(now->dhcpEnabled, 0) << i;
    }
  }
  const auto commanded = Commanded(simulator, {kSetNetwork, kReboot, kDhcp});
  EXPECT_EQ(commanded.size(), 56u);
  for (uint32_t i : {1, 2, 3, 4, 5, 6, 8, 64}) EXPECT_EQ(commanded.count(Text(devices[i - 1].mac)), 0u) << i;
  EXPECT_EQ(Commanded(simulator, {kReboot}).count(Text(devices[6].mac)), 0u);
  EXPECT_EQ(simulator.RequestCount(kReboot), 55u);

  // Once more, as one JSON document: nothing left to do but line 7.
  simulator.ClearRequests();
  args = search;
  args.insert(args.end(), {"--json", file.path()});
  run = Apply(args, quick);
  EXPECT_EQ(run.status, addpcli::kExitNotAllDone) << run.err;
  EXPECT_EQ(run.out.front(), '{') << run.out;
  EXPECT_NE(run.out.find("\"summary\": {\"applied\": 0, \"unchanged\": 62, \"wouldChange\": 0, \"notFound\": 1, "
                         "\"refused\": 1,"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"outcome\": \"refused\", \"step\": \"command\", \"ms\": "), std::string::npos);
  EXPECT_NE(run.out.find("\"errorCode\": 1, \"message\": \"Invalid password\""), std::string::npos);
  EXPECT_EQ(Commanded(simulator, {kSetNetwork, kReboot, kDhcp}), std::set<std::string>{Text(devices[6].mac)});
}

// The addp program, its output in files (standard output: a pipe that
// nobody reads, with pipedStdout, until CloseStdout closes its reading end).
class Program {
 public:
  explicit Program(const std::vector<std::string>& args, const char* password = devsim::kFactoryPassword,
                   bool pipedStdout = false) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "ADDP_PASSWORD" && name != "ADDP_DEFAULT_PASSWORD" && name != "ADDP_SETTINGS")
        environment.push_back(entry);
    }
    environment.push_back(std::string("ADDP_PASSWORD=") + password);
    std::vector<char*> envp, argv;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ADDP_CLI_PATH;
    std::vector<std::string> copies = args;
    argv.push_back(program.data());
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int pipeEnds[2] = {-1, -1};
    if (pipedStdout) {
      EXPECT_EQ(pipe(pipeEnds), 0);
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
      posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, out_.path().c_str(), O_WRONLY | O_TRUNC, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_.path().c_str(), O_WRONLY | O_TRUNC, 0);
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (pipedStdout) {
      close(pipeEnds[1]);
      reader_ = pipeEnds[0];
    }
  }
  ~Program() { CloseStdout(); }
  // The reader of standard output goes away: the next write fails.
  void CloseStdout() {
    if (reader_ >= 0) close(reader_);
    reader_ = -1;
  }
  void Signal(int signal) { kill(pid_, signal); }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Out() const { return out_.Read(); }
  std::string Err() const { return err_.Read(); }

 private:
  TempFile out_, err_;
  pid_t pid_ = -1;
  int reader_ = -1;
};

class AddpApplyProgram : public testing::Test {
 protected:
  void SetUp() override {
    for (uint32_t i = 1; i <= 4; ++i) {
      DeviceConfig d = devsim::MakeFullDevice(i, i == 2 ? "another" : devsim::kFactoryPassword);
      simulator_.AddDevice(d);
      devices_.push_back(d);
    }
    std::string why;
    ASSERT_TRUE(simulator_.Start(&why)) << why;
  }
  devsim::Simulator simulator_;
  std::vector<DeviceConfig> devices_;
};

// A plan with an error: every error named with its line, nothing sent, not
// even the search.
TEST_F(AddpApplyProgram, APlanWithErrorsSendsNothing) {
  const TempFile plan("mac,ip,mask,gateway\n" + Text(devices_[0].mac) + ",dhcp\n" + Text(devices_[1].mac) +
                      ",10.0.0.5,255.255.0.255,10.0.0.1\n" + Text(devices_[0].mac) + ",dhcp\n");
  Program addp({"apply", plan.path()});
  EXPECT_EQ(addp.Wait(), addpcli::kExitPlanError);
  const std::string err = addp.Err();
  EXPECT_NE(err.find(plan.path() + ":3: subnet mask 255.255.0.255 is not contiguous"), std::string::npos) << err;
  EXPECT_NE(err.find(plan.path() + ":4: " + Text(devices_[0].mac) + " is already on line 2"), std::string::npos) << err;
  EXPECT_NE(err.find("the plan has 2 errors: nothing was sent"), std::string::npos) << err;
  EXPECT_EQ(simulator_.RequestCount(1) + simulator_.RequestCount(kSetNetwork) + simulator_.RequestCount(kDhcp), 0u);

  Program missing({"apply", "/nonexistent/plan.csv"});
  EXPECT_EQ(missing.Wait(), 1);
  Program usage({"apply", "--jobs=0", plan.path()});
  EXPECT_EQ(usage.Wait(), 2);
  EXPECT_TRUE(simulator_.Requests().empty());
}

// Nothing to wait for: one device as planned, one refusing, one unknown.
TEST_F(AddpApplyProgram, TheReportAndTheStatus) {
  const TempFile plan(Text(devices_[0].mac) + "," + devsim::wire::FormatIpv4(*devices_[0].ipAddress) +
                      ",255.0.0.0,10.0.0.1\n" + Text(devices_[1].mac) + ",dhcp\n02:4F:4B:77:77:77,dhcp\n");
  Program addp({"apply", "-t", "1500", "-i", "300", plan.path()});
  EXPECT_EQ(addp.Wait(), addpcli::kExitNotAllDone);
  const std::string out = addp.Out();
  EXPECT_NE(LineOf(out, devices_[0].mac).find("unchanged"), std::string::npos) << out;
  EXPECT_NE(LineOf(out, devices_[1].mac).find("refused"), std::string::npos) << out;
  EXPECT_NE(out.find("02:4F:4B:77:77:77  not found"), std::string::npos) << out;
  EXPECT_NE(out.find("3 devices in "), std::string::npos) << out;
  EXPECT_EQ(addp.Err().find('\r'), std::string::npos) << "progress on a standard error that is no terminal";
  EXPECT_EQ(Commanded(simulator_, {kSetNetwork, kReboot, kDhcp}), std::set<std::string>{Text(devices_[1].mac)});

  // discover --csv, applied unedited, changes nothing.
  Program discover({"discover", "--csv", "-t", "1500", "-i", "300"});
  ASSERT_EQ(discover.Wait(), 0) << discover.Err();
  const TempFile exported(discover.Out());
  simulator_.ClearRequests();
  Program again({"apply", "-t", "1500", "-i", "300", exported.path()});
  EXPECT_EQ(again.Wait(), 0) << again.Out() << again.Err();
  EXPECT_NE(again.Out().find("4 devices in "), std::string::npos) << again.Out();
  EXPECT_TRUE(Commanded(simulator_, {kSetNetwork, kReboot, kDhcp}).empty());
}

// Ctrl-C twice while the first device pauses after its command: it stops
// there and is reported as such (its settings accepted, not rebooted), the
// others never begin, and the program exits with the report.
TEST_F(AddpApplyProgram, AnInterruptedApplyReportsEveryDevice) {
  const TempFile plan(Text(devices_[0].mac) + ",10.30.0.1,255.255.0.0,10.30.0.254\n" + Text(devices_[2].mac) +
                      ",dhcp\n" + Text(devices_[3].mac) + ",dhcp\n");
  Program addp({"apply", "--jobs=1", "-t", "1500", "-i", "300", plan.path()});
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (simulator_.RequestCount(kSetNetwork) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(simulator_.RequestCount(kSetNetwork), 1u);
  addp.Signal(SIGINT);
  std::this_thread::sleep_for(200ms);
  addp.Signal(SIGTERM);
  EXPECT_EQ(addp.Wait(), addpcli::kExitInterrupted);
  const std::string out = addp.Out();
  EXPECT_NE(LineOf(out, devices_[0].mac).find("interrupted"), std::string::npos) << out;
  EXPECT_NE(LineOf(out, devices_[0].mac).find("its settings were accepted; it was not rebooted"), std::string::npos)
      << out;
  EXPECT_NE(LineOf(out, devices_[2].mac).find("not started"), std::string::npos) << out;
  EXPECT_NE(LineOf(out, devices_[3].mac).find("not started"), std::string::npos) << out;
  EXPECT_NE(out.find("(interrupted)"), std::string::npos) << out;
  EXPECT_EQ(simulator_.RequestCount(kReboot) + simulator_.RequestCount(kDhcp), 0u);
  // The first Ctrl-C said at once what happens, and what a second does.
  const std::string err = addp.Err();
  EXPECT_NE(err.find("addp: interrupted: no new device starts; the 1 in flight go on to the end of their sequence "
                     "(rebooted and waited for), then the report follows. A second Ctrl-C stops them at their next "
                     "wait"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("addp: terminated again: the devices in flight stop at their next wait"), std::string::npos)
      << err;
}

// The MACs whose last settings command has a reboot command after it, and
// those without one (settings accepted, never rebooted).
struct RebootCheck {
  std::set<std::string> rebooted, notRebooted;
};
RebootCheck Reboots(const devsim::Simulator& simulator) {
  std::map<std::string, std::pair<size_t, size_t>> last;  // MAC -> (last set, last reboot), 1-based
  const auto requests = simulator.Requests();
  for (size_t i = 0; i < requests.size(); ++i) {
    auto& entry = last[Text(requests[i].target)];
    if (requests[i].operation == kSetNetwork || requests[i].operation == kDhcp) entry.first = i + 1;
    if (requests[i].operation == kReboot) entry.second = i + 1;
  }
  RebootCheck out;
  for (const auto& [mac, at] : last) {
    if (at.first == 0) continue;
    (at.second > at.first ? out.rebooted : out.notRebooted).insert(mac);
  }
  return out;
}

// A plan that gives addresses no device may have, or that another device
// or the host holds, is refused before any command: each line named with
// its reason, exit 5. --allow-conflict sends one such line on purpose;
// set-network makes the same checks.
TEST_F(AddpApplyProgram, ConflictsAreRefusedBeforeAnythingIsSent) {
  const std::string held = devsim::wire::FormatIpv4(*devices_[3].ipAddress);  // device 4, not in the plan
  const TempFile plan("mac,ip,mask,gateway\n" + Text(devices_[0].mac) + "," + held + ",255.0.0.0,10.0.0.1\n" +
                      Text(devices_[2].mac) + ",10.40.0.0,255.255.0.0,10.40.0.1\n" + Text(devices_[1].mac) +
                      ",224.0.5.128,255.255.255.0,0.0.0.0\n02:4F:4B:77:77:01,10.40.0.9,255.255.0.0,10.40.0.9\n" +
                      "02:4F:4B:77:77:02,127.0.0.1,255.0.0.0,0.0.0.0\n");
  Program addp({"apply", "-t", "1500", "-i", "300", plan.path()});
  EXPECT_EQ(addp.Wait(), addpcli::kExitPlanError);
  const std::string err = addp.Err();
  EXPECT_EQ(err.find(":2:"), std::string::npos) << "the search that would tell is not made: " << err;
  EXPECT_NE(err.find("the addresses other devices hold are checked once these are mended"), std::string::npos) << err;
  for (const std::string& expected :
       {std::string(":3: IP address 10.40.0.0 is the network address of 10.40.0.0/255.255.0.0"),
        std::string(":4: IP address 224.0.5.128 is the ADDP multicast group"),
        std::string(":5: IP address 10.40.0.9 is the line's own gateway"),
        std::string(":6: IP address 127.0.0.1 is a loopback address")})
    EXPECT_NE(err.find(plan.path() + expected), std::string::npos) << expected << "\n" << err;
  EXPECT_NE(err.find("nothing was sent"), std::string::npos) << err;
  EXPECT_TRUE(Commanded(simulator_, {kSetNetwork, kReboot, kDhcp}).empty());
  EXPECT_EQ(simulator_.RequestCount(1), 0u) << "the fixed faults stop the run before the search";

  // Only line 2, on purpose.
  const TempFile onPurpose(Text(devices_[0].mac) + "," + held + ",255.0.0.0,10.0.0.1\n");
  Program refused({"apply", "-t", "1500", "-i", "300", onPurpose.path()});
  EXPECT_EQ(refused.Wait(), addpcli::kExitPlanError);
  EXPECT_TRUE(Commanded(simulator_, {kSetNetwork, kReboot, kDhcp}).empty());
  EXPECT_GT(simulator_.RequestCount(1), 0u);
  Program allowed({"apply", "--allow-conflict=1", "-t", "1500", "-i", "300", onPurpose.path()});
  EXPECT_EQ(allowed.Wait(), 0) << allowed.Out() << allowed.Err();
  EXPECT_NE(allowed.Err().find("(sent all the same: --allow-conflict)"), std::string::npos) << allowed.Err();
  EXPECT_EQ(Commanded(simulator_, {kSetNetwork}), std::set<std::string>{Text(devices_[0].mac)});

  // set-network: the same checks, the same option.
  simulator_.ClearRequests();
  const std::string now = held;  // by devices 1 and 4 now
  Program one({"set-network", Text(devices_[2].mac), now, "255.0.0.0", "10.0.0.1"});
  EXPECT_EQ(one.Wait(), addpcli::kExitPlanError);
  EXPECT_NE(one.Err().find("IP address " + now + " is held by " + Text(devices_[0].mac)), std::string::npos)
      << one.Err();
  EXPECT_NE(one.Err().find("IP address " + now + " is held by " + Text(devices_[3].mac)), std::string::npos)
      << one.Err();
  Program broadcast({"set-network", Text(devices_[2].mac), "10.255.255.255", "255.0.0.0", "10.0.0.1"});
  EXPECT_EQ(broadcast.Wait(), addpcli::kExitPlanError);
  EXPECT_NE(broadcast.Err().find("is the broadcast address of 10.0.0.0/255.0.0.0"), std::string::npos)
      << broadcast.Err();
  Program outside({"set-network", Text(devices_[2].mac), "10.1.0.50", "255.255.255.0", "10.2.0.1"});
  EXPECT_EQ(outside.Wait(), addpcli::kExitPlanError);
  EXPECT_NE(outside.Err().find("gateway 10.2.0.1 is outside the subnet"), std::string::npos) << outside.Err();
  EXPECT_TRUE(Commanded(simulator_, {kSetNetwork, kReboot, kDhcp}).empty());
  Program forced({"set-network", "--allow-conflict", Text(devices_[2].mac), now, "255.0.0.0", "10.0.0.1"});
  EXPECT_EQ(forced.Wait(), 0) << forced.Err();
  EXPECT_EQ(Commanded(simulator_, {kSetNetwork}), std::set<std::string>{Text(devices_[2].mac)});
}

// Under a tight limit of open files the run still ends as planned (fewer
// ADDP calls at once); where the limit leaves no room at all, it says so.
TEST_F(AddpApplyProgram, TheOpenFilesLimitIsNamedWhenItBinds) {
  const TempFile plan(Text(devices_[0].mac) + ",dhcp\n" + Text(devices_[2].mac) + ",10.30.0.3,255.255.0.0,10.30.0.1\n");
  const TempFile err;
  const auto run = [&](rlim_t limit) {
    std::string program = ADDP_CLI_PATH;
    std::vector<std::string> args = {program, "apply", "-t", "1500", "-i", "300", plan.path()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string password = std::string("ADDP_PASSWORD=") + devsim::kFactoryPassword;
    char* envp[] = {password.data(), nullptr};
    const std::string errPath = err.path();
    const pid_t pid = fork();
    if (pid == 0) {
      // Only what is safe between fork and exec.
      rlimit files{};
      getrlimit(RLIMIT_NOFILE, &files);
      files.rlim_cur = limit;
      const int e = open(errPath.c_str(), O_WRONLY | O_TRUNC);
      const int n = open("/dev/null", O_RDWR);
      if (e < 0 || n < 0) _exit(127);
      dup2(n, 0);
      dup2(n, 1);
      dup2(e, 2);
      close_range(3, ~0u, 0);  // none inherited from the test runner counts against the limit
      if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(126);
      execve(argv[0], argv.data(), envp);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own checks need descriptors too (UBSan tests memory
  // through a pipe) and misreport without them.
  GTEST_SKIP() << "a sanitizer build cannot run with 4 descriptors";
#endif
  EXPECT_EQ(run(4), 1) << err.Read();
  EXPECT_NE(err.Read().find("too many open files (the limit is 4; see ulimit -n)"), std::string::npos) << err.Read();
  EXPECT_TRUE(Commanded(simulator_, {kSetNetwork, kReboot, kDhcp}).empty());
  EXPECT_EQ(run(12), 0) << err.Read();
  EXPECT_EQ(Commanded(simulator_, {kReboot}).size(), 2u);
}

// SIGHUP (the terminal went away) as SIGINT: no new device starts, the ones
// in flight are rebooted and waited for, the report is written. The same
// when the reader of standard output goes away: the report goes to
// standard error.
TEST(AddpApplySignals, HangUpAndAClosedPipeLeaveNothingHalfDone) {
  for (const bool closedPipe : {false, true}) {
    devsim::Simulator simulator;
    std::string plan = "mac,ip,mask,gateway\n";
    for (uint32_t i = 1; i <= 200; ++i) {
      DeviceConfig d = devsim::MakeFullDevice(i, devsim::kFactoryPassword);
      d.rebootSilence = 300ms;
      simulator.AddDevice(d);
      plan += Text(d.mac) + ",10.50." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1) +
              ",255.255.0.0,10.50.255.254\n";
    }
    std::string why;
    ASSERT_TRUE(simulator.Start(&why)) << why;
    const TempFile file(plan);
    Program addp({"apply", "--jobs=50", "-t", "1500", "-i", "300", file.path()}, devsim::kFactoryPassword, closedPipe);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (simulator.RequestCount(kSetNetwork) < 50 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(1s);
    if (closedPipe)
      addp.CloseStdout();  // as "| head" does; the first report line comes about 10 s after the commands
    else
      addp.Signal(SIGHUP);
    EXPECT_EQ(addp.Wait(), addpcli::kExitInterrupted) << closedPipe << addp.Err();
    const RebootCheck reboots = Reboots(simulator);
    EXPECT_TRUE(reboots.notRebooted.empty()) << closedPipe << ": " << *reboots.notRebooted.begin();
    EXPECT_GE(reboots.rebooted.size(), 50u) << closedPipe;
    EXPECT_LT(reboots.rebooted.size(), 200u) << closedPipe;
    const std::string err = addp.Err();
    const std::string report = closedPipe ? err : addp.Out();
    EXPECT_NE(err.find(closedPipe ? "standard output closed: no new device starts"
                                  : "hung up: no new device starts; the 50 in flight go on to the end"),
              std::string::npos)
        << err;
    EXPECT_NE(report.find("200 devices in "), std::string::npos) << report;
    EXPECT_NE(report.find("(interrupted)"), std::string::npos) << report;
    size_t applied = 0, notStarted = 0;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
      applied += line.find("  applied  ") != std::string::npos;
      notStarted += line.find("  not started  ") != std::string::npos;
    }
    EXPECT_EQ(applied, reboots.rebooted.size()) << report;
    EXPECT_EQ(applied + notStarted, 200u) << report;
  }
}

// Inside the test's own network namespace only: loopback and nothing else.
bool OnlyLoopback() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool only = true;
  for (ifaddrs* i = list; i; i = i->ifa_next)
    if (std::strcmp(i->ifa_name, "lo") != 0) only = false;
  freeifaddrs(list);
  return only;
}

// 5 % of the datagrams to and from the devices dropped each way: every
// device ends as its line asks, and none is left with settings sent and no
// reboot after them.
TEST(AddpApplyLoss, FivePercentLostEachWay) {
  if (!OnlyLoopback()) GTEST_SKIP() << "not in a namespace of the test's own";
  const char* const rules[] = {
      "nft add table inet addp_loss",
      "nft add chain inet addp_loss out '{ type filter hook output priority 0; }'",
      "nft add rule inet addp_loss out udp dport 2362 numgen random mod 100 lt 5 drop",
      "nft add rule inet addp_loss out udp sport 2362 numgen random mod 100 lt 5 drop",
  };
  for (const char* rule : rules)
    if (std::system((std::string(rule) + " 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no nftables here: " << rule;
  struct Cleanup {
    ~Cleanup() {
      if (std::system("nft delete table inet addp_loss 2>/dev/null") != 0) std::fprintf(stderr, "loss rules left\n");
    }
  } cleanup;

  devsim::Simulator simulator;
  std::ostringstream plan;
  std::vector<DeviceConfig> devices;
  for (uint32_t i = 1; i <= 300; ++i) {
    DeviceConfig d = devsim::MakeFullDevice(i, devsim::kFactoryPassword);
    d.rebootSilence = 300ms;
    simulator.AddDevice(d);
    devices.push_back(d);
    if (i % 3 == 0)
      plan << Text(d.mac) << ",dhcp\n";
    else
      plan << Text(d.mac) << ",10.60." << i / 250 << "." << i % 250 + 1 << ",255.255.0.0,10.60.255.254\n";
  }
  std::string why;
  ASSERT_TRUE(simulator.Start(&why)) << why;
  const TempFile file(plan.str());
  addpcli::SequenceTiming quick;
  quick.afterCommand = quick.beforeReboot = 50ms;
  quick.pollPause = 200ms;
  const InProcessRun run = Apply({"--timeout-ms", "3000", "--idle-ms", "500", file.path()}, quick);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("300 devices in "), std::string::npos) << run.out;
  for (uint32_t i = 1; i <= 300; ++i) {
    const auto now = simulator.Device(devices[i - 1].mac);
    ASSERT_TRUE(now);
    if (i % 3 == 0) {
      EXPECT_EQ(now->dhcpEnabled, 1) << i;
    } else {
      EXPECT_EQ(now->ipAddress,
                inet_addr(("10.60." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1)).c_str()))
          << i;
      EXPECT_EQ(now->dhcpEnabled, 0) << i;
    }
  }
  const RebootCheck reboots = Reboots(simulator);
  EXPECT_TRUE(reboots.notRebooted.empty()) << *reboots.notRebooted.begin();
  EXPECT_EQ(reboots.rebooted.size(), 300u);
}

}  // namespace
