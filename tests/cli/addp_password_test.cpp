// How addp takes a password on a terminal (a pseudo-terminal here): the
// prompt is written to and read from the controlling terminal, not standard
// error; --password-stdin on a terminal does not echo; an empty
// ADDP_PASSWORD is an error, not the factory password.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devsim.h"
#include "devsim_wire.h"

// Runs the real addp program as a child whose terminal the test holds from the other side.
// OnTerminal forks the child and keeps the master end; what the child shows there gathers in
// screen_, while its standard output and error go to files in a temporary directory. Each test
// drives one child against a simulated device, then checks the exit status, the screen, the error
// file or the simulator. Typing has to wait until echo is off, and the error file is complete only
// after Wait().
extern char** environ;

namespace {

using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string, so callers notice it by a failed search.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// addp with a pseudo-terminal as its controlling terminal and standard
// input; standard output and error in files.
class OnTerminal {
 public:
  OnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    const std::string slave = ptsname(master_);
    char pattern[] = "/tmp/addp-password-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    const std::string out = dir_ + "/out", err = dir_ + "/err";
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      // Inherited values of these names are dropped, so that the settings of whoever runs the
      // tests cannot supply a password and suppress the prompt.
      if (name != "ADDP_PASSWORD" && name != "ADDP_DEFAULT_PASSWORD" && name != "ADDP_SETTINGS")
        environment.push_back(entry);
    }
    environment.push_back("ADDP_SETTINGS=/nonexistent/addp.conf");  // no default password from a file
    for (const auto& e : extraEnvironment) environment.push_back(e);
    std::vector<std::string> argvCopy = {ADDP_CLI_PATH};
    argvCopy.insert(argvCopy.end(), args.begin(), args.end());
    // These pointers refer into argvCopy and environment, so neither may change from here until
    // execve. Building them before the fork keeps allocation out of the child.
    std::vector<char*> argv, envp;
    for (auto& a : argvCopy) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // Only what is safe between fork and exec.
      setsid();
      // Opened without O_NOCTTY by a session leader that has no terminal yet, which is what makes
      // it the controlling one.
      const int tty = open(slave.c_str(), O_RDWR);  // the session's controlling terminal
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (tty < 0 || o < 0 || e < 0) _exit(127);
      dup2(tty, 0);
      dup2(o, 1);
      dup2(e, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~OnTerminal() {
    // A pid already waited for may belong to another process, and kill() with -1, the value after
    // a failed fork, would signal every process it may.
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    close(master_);
    std::remove((dir_ + "/out").c_str());
    std::remove((dir_ + "/err").c_str());
    rmdir(dir_.c_str());
  }
  // What the terminal shows, read until text appears or the time is up.
  bool ShowsWithin(const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (screen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) ReadSome(50);
    // Searches again because the last read may have brought the text just as time ran out.
    return screen_.find(text) != std::string::npos;
  }
  // Waits until the program has switched the terminal's echo off.
  bool EchoOffWithin(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      termios t{};
      // On Linux the master descriptor reports the settings the child made on its own end.
      if (tcgetattr(master_, &t) == 0 && !(t.c_lflag & ECHO)) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      // Serves as the pause between checks and keeps the screen text collected meanwhile.
      ReadSome(20);
    }
  }
  void Type(const std::string& text) { ASSERT_EQ(write(master_, text.data(), text.size()), (ssize_t)text.size()); }
  // Gives the exit status, or 128 plus the signal number: a child ended by SIGKILL (9) gives 137.
  // A child that could not be set up or executed gives 127.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    ReadSome(100);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& Screen() const { return screen_; }
  pid_t Pid() const { return pid_; }
  std::string Out() const { return ReadFile(dir_ + "/out"); }
  std::string Err() const { return ReadFile(dir_ + "/err"); }

 private:
  // Makes at most one read of up to 512 bytes, waiting ms for it; longer output needs repeated
  // calls.
  void ReadSome(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
      char buffer[512];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) screen_.append(buffer, static_cast<size_t>(n));
    }
  }
  int master_ = -1;
  pid_t pid_ = -1;
  bool waited_ = false;
  std::string dir_, screen_;
};

class AddpPassword : public testing::Test {
 protected:
  void SetUp() override {
    // The tests that type a password must send this same one.
    device_ = devsim::MakeFullDevice(1, "s3cret-Pw");
    simulator_.AddDevice(device_);
    std::string why;
    ASSERT_TRUE(simulator_.Start(&why)) << why;
  }
  std::string Mac() const { return devsim::wire::FormatMac(device_.mac); }
  devsim::Simulator simulator_;
  devsim::DeviceConfig device_;
};

TEST_F(AddpPassword, ThePromptIsOnTheTerminalAndNothingIsEchoed) {
  OnTerminal addp({"dhcp", Mac()}, {});
  ASSERT_TRUE(addp.ShowsWithin("Password for root", 10s)) << addp.Screen();
  ASSERT_TRUE(addp.EchoOffWithin(5s));
  // No core file while it holds a password.
  const std::string limits = ReadFile("/proc/" + std::to_string(addp.Pid()) + "/limits");
  const size_t core = limits.find("Max core file size");
  ASSERT_NE(core, std::string::npos) << limits;
  // The row's name contains spaces, so it is cut off before the soft and hard limits are extracted
  // as words.
  std::istringstream row(limits.substr(core + std::strlen("Max core file size")));
  std::string soft, hard;
  row >> soft >> hard;
  EXPECT_EQ(soft, "0") << limits;
  EXPECT_EQ(hard, "0") << limits;
  addp.Type("s3cret-Pw\n");
  EXPECT_EQ(addp.Wait(), 0) << addp.Err() << addp.Screen();
  // With echo on, the terminal would send the typed text back to the master, and so into screen_.
  EXPECT_EQ(addp.Screen().find("s3cret"), std::string::npos) << addp.Screen();
  EXPECT_EQ(addp.Err().find("Password"), std::string::npos) << "prompt on standard error: " << addp.Err();
  EXPECT_EQ(simulator_.Device(device_.mac)->dhcpEnabled, 1);
}

TEST_F(AddpPassword, PasswordStdinOnATerminalIsNotEchoed) {
  OnTerminal addp({"dhcp", "--password-stdin", Mac()}, {});
  // Echo going off is the only sign awaited here; typing earlier could put the password on the
  // screen.
  ASSERT_TRUE(addp.EchoOffWithin(10s)) << addp.Screen();
  addp.Type("s3cret-Pw\n");
  EXPECT_EQ(addp.Wait(), 0) << addp.Err() << addp.Screen();
  EXPECT_EQ(addp.Screen().find("s3cret"), std::string::npos) << addp.Screen();
  EXPECT_EQ(simulator_.Device(device_.mac)->dhcpEnabled, 1);
}

TEST_F(AddpPassword, AnEmptyPasswordVariableIsAnError) {
  OnTerminal addp({"dhcp", Mac()}, {"ADDP_PASSWORD="});
  // Nothing is typed, so Wait() returns only if the program gives up by itself instead of
  // prompting.
  EXPECT_EQ(addp.Wait(), 1);
  EXPECT_NE(addp.Err().find("ADDP_PASSWORD is set but empty"), std::string::npos) << addp.Err();
  EXPECT_EQ(simulator_.RequestCount(7), 0u) << "nothing sent";
}

}  // namespace
