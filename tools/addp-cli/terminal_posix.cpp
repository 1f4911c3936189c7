// The terminal on Linux: termios for the echo, /dev/tty for the prompt.
#include "terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace addpcli {

namespace {

bool ReadStdinByte(char* c) { return read(STDIN_FILENO, c, 1) == 1; }

int ttyFd = -1;
bool ReadTtyByte(char* c) { return read(ttyFd, c, 1) == 1; }

// Switches a terminal's echo off (the newline still shows) while a
// password is typed on it.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    have_ = isatty(fd_) && tcgetattr(fd_, &saved_) == 0;
    if (have_) {
      termios quiet = saved_;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      quiet.c_lflag |= ECHONL;
      tcsetattr(fd_, TCSAFLUSH, &quiet);
    }
  }
  ~EchoOff() { Restore(); }
  void Restore() const {
    if (have_) {
      tcsetattr(fd_, TCSAFLUSH, &saved_);
      have_ = false;
    }
  }

 private:
  int fd_;
  termios saved_{};
  mutable bool have_ = false;
};

}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }

bool ReadStdinWithoutEcho(const LineReader& readLine) {
  const EchoOff quiet(STDIN_FILENO);
  const bool result = readLine(ReadStdinByte);
  quiet.Restore();
  return result;
}

bool AskOnTerminal(const char* prompt, const LineReader& readLine) {
  // The controlling terminal, not standard error: the prompt shows when
  // the output goes to a file, and the answer is read where it is typed.
  ttyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  bool result = true;
  if (ttyFd >= 0) {
    if (write(ttyFd, prompt, std::strlen(prompt)) < 0) {
      // Nothing to do: the read below still takes what is typed.
    }
    const EchoOff quiet(ttyFd);
    result = readLine(ReadTtyByte);
    quiet.Restore();
    close(ttyFd);
    ttyFd = -1;
  }
  return result;
}

void NoCoreDumps() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

bool TerminalOutput() {
  // A terminal that cannot move the cursor (TERM=dumb, an editor's shell
  // buffer) gets the lines instead.
  const char* term = std::getenv("TERM");
  return isatty(STDOUT_FILENO) != 0 && term && *term && std::strcmp(term, "dumb") != 0;
}

void TerminalSize(size_t* columns, size_t* rows) {
  *columns = 80, *rows = 24;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
    *columns = size.ws_col, *rows = size.ws_row;
}

}  // namespace addpcli
