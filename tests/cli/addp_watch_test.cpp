// addp watch and discover's problems and filters against simulated devices
// (in the test bench's namespace): watch --json reports each device as it
// is found, given a new address and rebooted, and when two take one
// address; discover names each device's problems in every form.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "devsim.h"
#include "plan.h"
#include "devsim_wire.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using devsim::DeviceConfig;
using devsim::Mac;

// A program started with pipes on its standard output and error, read
// line by line while it runs. ADDP_* of the test's environment is not
// passed on; extra is added.
class Program {
 public:
  Program(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "ADDP_", 5) != 0) environment.push_back(*e);
    for (const auto& [name, value] : extra) environment.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copies = args;
    copies.insert(copies.begin(), ADDP_CLI_PATH);
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    fds_[0] = out[0], fds_[1] = err[0];
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << ADDP_CLI_PATH << ": " << std::strerror(spawned);
      pid_ = -1;
    }
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }

  // The next line of standard output that satisfies want, reading until
  // the deadline; every line read is kept in lines.
  std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& want, Clock::duration within) {
    const auto deadline = Clock::now() + within;
    for (;;) {
      for (; checked_ < lines.size(); ++checked_)
        if (want(lines[checked_])) return lines[checked_++];
      if (Clock::now() >= deadline || !Read(deadline)) return std::nullopt;
    }
  }
  bool WaitForError(const std::string& text, Clock::duration within) {
    const auto deadline = Clock::now() + within;
    while (err.find(text) == std::string::npos)
      if (Clock::now() >= deadline || !Read(deadline)) return false;
    return true;
  }
  // Sends signal (0: none) and collects the rest; the exit status, or -1
  // when it does not end within 10 s.
  int End(int signal = 0) {
    if (pid_ <= 0) return -1;
    if (signal) kill(pid_, signal);
    const auto deadline = Clock::now() + 10s;
    while (Read(deadline)) {
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::vector<std::string> lines;
  std::string out, err;

 private:
  // Reads what is there; false when both pipes are closed or the deadline passed.
  bool Read(Clock::time_point deadline) {
    pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || poll(p, 2, static_cast<int>(left)) <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      if (fds_[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[8192];
      const ssize_t n = read(fds_[i], buffer, sizeof buffer);
      if (n <= 0) {
        close(fds_[i]);
        fds_[i] = -1;
        continue;
      }
      (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
    }
    for (size_t end; (end = out.find('\n', consumed_)) != std::string::npos; consumed_ = end + 1)
      lines.push_back(out.substr(consumed_, end - consumed_));
    return true;
  }

  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
  size_t consumed_ = 0, checked_ = 0;
};

std::string MacText(const Mac& mac) { return devsim::wire::FormatMac(mac); }
bool Has(const std::string& line, const std::string& text) { return line.find(text) != std::string::npos; }
std::string Event(const std::string& line) {
  const size_t at = line.find("\"event\": \"");
  return at == std::string::npos ? "" : line.substr(at + 10, line.find('"', at + 10) - at - 10);
}
bool About(const std::string& line, const Mac& mac) { return Has(line, "\"device\": {\"mac\": \"" + MacText(mac)); }

int RunToEnd(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
  Program p(args, env);
  return p.End();
}

class AddpWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    for (uint32_t i : {1u, 2u}) {
      DeviceConfig d = devsim::MakeFullDevice(i, "right");
      d.rebootSilence = 2500ms;
      (i == 1 ? a_ : b_) = d.mac;
      simulator_.AddDevice(d);
    }
    std::string why;
    ASSERT_TRUE(simulator_.Start(&why)) << why;
  }

  // set-network then reboot, as a technician changes a device's address;
  // an address another device holds is refused unless sent on purpose.
  void Readdress(const Mac& mac, const char* ip, bool onPurpose = false) {
    const std::map<std::string, std::string> password = {{"ADDP_PASSWORD", "right"}};
    std::vector<std::string> args = {"set-network", MacText(mac), ip, "255.0.0.0", "10.0.0.1"};
    if (onPurpose) args.insert(args.begin() + 1, "--allow-conflict");
    ASSERT_EQ(RunToEnd(args, password), 0);
    ASSERT_EQ(RunToEnd({"reboot", MacText(mac)}, password), 0);
  }

  devsim::Simulator simulator_;
  Mac a_{}, b_{};
};

TEST_F(AddpWatchTest, JsonLinesFollowDevicesThroughNewAddressesAndReboots) {
  const auto started = Clock::now();
  Program watch({"watch", "--json", "--interval", "1"});
  for (const Mac& m : {a_, b_}) {
    const auto found = watch.WaitForLine([&](const std::string& l) { return About(l, m); }, 10s);
    ASSERT_TRUE(found) << "no event for " << MacText(m) << ":\n" << watch.out << watch.err;
    EXPECT_EQ(Event(*found), "found") << *found;
    EXPECT_LE(Clock::now() - started, 2s) << "the first round's answers came late";
    EXPECT_TRUE(Has(*found, "\"changed\": [], \"problems\": [{\"code\": \"off-subnet\"")) << *found;
  }

  // b gets a new address and reboots: an event carries the address, be it
  // changed (back within the rounds) or found (after it was gone).
  Readdress(b_, "10.1.0.50");
  const auto moved = watch.WaitForLine(
      [&](const std::string& l) {
        return About(l, b_) && Has(l, "\"ipAddress\": \"10.1.0.50\"") && Event(l) != "gone";
      },
      20s);
  ASSERT_TRUE(moved) << watch.out << watch.err;
  EXPECT_TRUE(Event(*moved) == "changed" || Event(*moved) == "found") << *moved;
  // The first event with the new address names it as changed, whichever
  // it is (a round may fall between set-network and reboot).
  EXPECT_TRUE(Has(*moved, "\"changed\": [\"ipAddress\"")) << *moved;
  // Never lost: once its reboot is over, its last event is not gone, and
  // every gone was followed by a found.
  const auto eventsOf = [&](const Mac& m) {
    std::vector<std::string> kinds;
    for (const std::string& l : watch.lines)
      if (About(l, m)) kinds.push_back(Event(l));
    return kinds;
  };
  if (eventsOf(b_).back() == "gone")
    watch.WaitForLine([&](const std::string& l) { return About(l, b_) && Event(l) == "found"; }, 20s);
  const std::vector<std::string> kinds = eventsOf(b_);
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] == "gone") {
      EXPECT_TRUE(i + 1 < kinds.size() && kinds[i + 1] == "found") << watch.out;
    }

  // a takes b's address (set-network refuses it but for --allow-conflict):
  // both are flagged.
  Readdress(a_, "10.1.0.50", true);
  const auto isInUse = [](const std::string& l) { return Has(l, "\"code\": \"address-in-use\""); };
  const auto taken = watch.WaitForLine(
      [&](const std::string& l) { return About(l, a_) && Has(l, "\"ipAddress\": \"10.1.0.50\"") && isInUse(l); }, 20s);
  ASSERT_TRUE(taken) << watch.out << watch.err;
  // b's own line (changed: its problems) comes in the same burst as a's.
  const auto bFlagged = [&](const std::string& l) {
    return About(l, b_) && Event(l) == "changed" && Has(l, "\"problems\"]") && isInUse(l) &&
           Has(l, MacText(a_) + " also answers with 10.1.0.50");
  };
  bool flagged = std::any_of(watch.lines.begin(), watch.lines.end(), bFlagged);
  if (!flagged) flagged = watch.WaitForLine(bFlagged, 5s).has_value();
  EXPECT_TRUE(flagged) << watch.out;

  EXPECT_EQ(watch.End(SIGINT), 0) << watch.err;
  for (const std::string& l : watch.lines) EXPECT_EQ(l.front(), '{') << l;
}

// On a terminal: the table, drawn again in place, new rows bold and
// marked, a device's text escaped even inside the table's own sequences.
TEST(AddpWatch, OnATerminalTheTableIsDrawnInPlace) {
  devsim::Simulator simulator;
  DeviceConfig d = devsim::MakeFullDevice(7, "right");
  d.hostName = "evil\x1b]0;owned\x07";  // an OSC sequence that would set the window title
  simulator.AddDevice(d);
  std::string why;
  ASSERT_TRUE(simulator.Start(&why)) << why;

  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const winsize size{50, 200, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, ptsname(master), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string program = ADDP_CLI_PATH, command = "watch", option = "--interval=1";
  char* argv[] = {program.data(), command.data(), option.data(), nullptr};
  // A terminal that moves the cursor, whatever the test's own TERM is.
  std::vector<std::string> environment = {"TERM=xterm"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TERM=", 5) != 0 && std::strncmp(*e, "ADDP_", 5) != 0) environment.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Two rounds at least: the first drawing and one drawn over it.
  std::string out;
  const auto deadline = Clock::now() + 15s;
  while (Clock::now() < deadline && out.find("round 3") == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  kill(pid, SIGINT);
  int status = -1;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_NE(out.find("addp watch: every 1 s"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[1m+  " + MacText(d.mac) + "  10.1.0.8"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[J"), std::string::npos) << out;
  EXPECT_NE(out.find("A\r\x1b[J"), std::string::npos) << "never drawn again in place:\n" << out;
  EXPECT_NE(out.find("evil\\x1B]0;owned\\x07"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b]"), std::string::npos) << "the device's sequence reached the terminal";
}

TEST(AddpWatch, WithNobodyAnsweringItSaysWhyAndCtrlCEndsWithZero) {
  Program watch({"watch", "--interval", "1"});  // not a terminal: JSON lines
  EXPECT_TRUE(watch.WaitForError("IGMP", 10s)) << watch.err;
  for (const char* said : {"addp: no device answered within 1000 ms\n", "addp: searched: lo 127.0.0.1\n", "firewall"})
    EXPECT_NE(watch.err.find(said), std::string::npos) << said << " not in:\n" << watch.err;
  EXPECT_EQ(watch.End(SIGINT), 0);
  EXPECT_EQ(watch.out, "");
}

// discover with devices set up in every wrong way, from the bench's
// loopback interface (127.0.0.1/8).
TEST(AddpDiscoverProblems, NamedInEveryFormAndFiltered) {
  devsim::Simulator simulator;
  struct Device {
    uint32_t index;
    const char* ip;
    const char* mask;
    const char* gateway;
    uint8_t dhcp;
    const char* product;
    const char* problems;  // the "problems" array's codes
  };
  // clang-format off
  const Device devices[] = {
      {1, "127.0.0.20",  "255.0.0.0",   "127.0.0.1",  0, "Dazo One SP",     ""},
      {2, "10.1.0.3",    "255.0.0.0",   "10.0.0.1",   0, "ReriRerure TS 4", "off-subnet"},
      {3, "169.254.3.4", "255.255.0.0", "0.0.0.0",    1, "ReriRerure TS 4", "off-subnet,link-local"},
      {4, "0.0.0.0",     "0.0.0.0",     "0.0.0.0",    1, "Dazo One EM",     "no-address"},
      {5, "127.0.0.30",  "255.0.0.0",   "10.0.0.1",   0, "Dazo One SP",     "address-in-use,gateway-off-subnet"},
      {6, "127.0.0.30",  "255.0.0.0",   "127.0.0.1",  0, "Dazo One IA",     "address-in-use"},
  };
  // clang-format on
  std::map<std::string, std::string> expected;
  for (const Device& d : devices) {
    DeviceConfig c = devsim::MakeFullDevice(d.index, "right");
    c.ipAddress = inet_addr(d.ip), c.subnetMask = inet_addr(d.mask), c.gatewayAddress = inet_addr(d.gateway);
    c.dhcpEnabled = d.dhcp;
    c.productName = d.product;
    simulator.AddDevice(c);
    expected[MacText(c.mac)] = d.problems;
  }
  std::string why;
  ASSERT_TRUE(simulator.Start(&why)) << why;
  const std::vector<std::string> search = {"discover", "--timeout-ms", "1500", "--idle-ms", "400"};
  const auto discover = [&](std::vector<std::string> more) {
    more.insert(more.begin(), search.begin(), search.end());
    Program p(more);
    EXPECT_EQ(p.End(), 0) << p.err;
    return p.lines;
  };

  // --json: one object a line, with its problems' codes.
  const auto codesOf = [](const std::string& line) {
    std::string codes;
    for (size_t at = 0; (at = line.find("{\"code\": \"", at)) != std::string::npos; at += 10)
      codes += (codes.empty() ? "" : ",") + line.substr(at + 10, line.find('"', at + 10) - at - 10);
    return codes;
  };
  size_t objects = 0;
  for (const std::string& line : discover({"--json"})) {
    if (line.find("{\"mac\": \"") == std::string::npos) continue;
    ++objects;
    const std::string mac = line.substr(line.find("{\"mac\": \"") + 9, 17);
    EXPECT_EQ(codesOf(line), expected[mac]) << line;
    EXPECT_NE(line.find("\"problems\": ["), std::string::npos) << line;
  }
  EXPECT_EQ(objects, std::size(devices));

  // The table: a column of codes, then a line a problem.
  const auto table = discover({});
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table[0].rfind("MAC address        IP address   Subnet mask  Gateway    DHCP  Interface  Host name", 0), 0u)
      << table[0];
  const std::string joined = [&] {
    std::string all;
    for (const auto& l : table) all += l + "\n";
    return all;
  }();
  EXPECT_NE(joined.find("02:4F:4B:00:00:04  0.0.0.0      0.0.0.0      0.0.0.0    on    127.0.0.1"), std::string::npos)
      << joined;
  EXPECT_NE(joined.find("\nProblems:\n"), std::string::npos) << joined;
  EXPECT_NE(joined.find("\n  02:4F:4B:00:00:02  off-subnet: 10.1.0.3 is on none of the subnets of interface 127.0.0.1 "
                        "(127.0.0.0/8)\n"),
            std::string::npos)
      << joined;

  // --csv: a comment before each device with problems, and still a plan.
  const auto csv = discover({"--csv"});
  std::string text;
  for (const auto& l : csv) text += l + "\n";
  EXPECT_NE(text.find("# 02:4F:4B:00:00:03: off-subnet: 169.254.3.4 is on none of the subnets of interface 127.0.0.1 "
                      "(127.0.0.0/8); link-local: 169.254.3.4 is link-local: no DHCP server answered it\n"
                      "02:4F:4B:00:00:03,dhcp,,"),
            std::string::npos)
      << text;
  // The comments are skipped; what apply refuses is the line whose comment
  // said gateway-off-subnet.
  const addpcli::Plan plan = addpcli::ParsePlan(text);
  ASSERT_EQ(plan.errors.size(), 1u) << text;
  EXPECT_NE(plan.errors[0].message.find("gateway 10.0.0.1 is outside"), std::string::npos) << plan.errors[0].message;
  EXPECT_EQ(plan.lines.size(), std::size(devices) - 1);

  // Filters: which MACs each leaves.
  const std::pair<std::vector<std::string>, std::string> filters[] = {
      {{"--problems"}, "02 03 04 05 06"},
      {{"--mac", "02:4F:4B:00:00:05"}, "05"},
      {{"--mac=02:4F:4B:00:00:05", "--mac=02:4f:4b:00:00:01"}, "01 05"},
      {{"--subnet", "127.0.0.0/8"}, "01 05 06"},
      {{"--product", "dazo one"}, "01 04 05 06"},
      {{"--product", "dazo one", "--problems", "--subnet=127.0.0.0/8"}, "05 06"},
  };
  for (const auto& [options, macs] : filters) {
    std::string got;
    for (const std::string& line : discover(options)) {
      if (line.empty()) break;  // the table ends
      if (line.rfind("02:4F:4B:00:00:", 0) == 0) got += (got.empty() ? "" : " ") + line.substr(15, 2);
    }
    EXPECT_EQ(got, macs) << options[0];
  }
  Program none(
      std::vector<std::string>{"discover", "--timeout-ms", "1500", "--idle-ms", "400", "--mac", "02:4F:4B:00:00:99"});
  EXPECT_EQ(none.End(), 0);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("6 devices answered, none that matches"), std::string::npos) << none.err;
}

}  // namespace
