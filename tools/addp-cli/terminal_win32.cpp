// The terminal on Windows: the console's mode for the echo, CONOUT$ for the
// prompt.
#include "terminal.h"

#include <windows.h>
#include <io.h>

#include <cstdio>
#include <cstring>

namespace addpcli {

namespace {

// Writes to the console itself (CONOUT$), not to standard error, so that a
// prompt shows when the output goes to a file; standard error when there is
// no console.
void WriteToConsole(const char* text) {
  const HANDLE console =
      CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "%s", text);
    std::fflush(stderr);
    return;
  }
  DWORD written = 0;
  WriteFile(console, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  CloseHandle(console);
}

bool ReadStdinByte(char* c) { return _read(0, c, 1) == 1; }

// Switches the console's echo off while a password is typed.
class EchoOff {
 public:
  EchoOff() : input_(GetStdHandle(STD_INPUT_HANDLE)), saved_(0) {
    have_ = GetConsoleMode(input_, &saved_) != 0 && SetConsoleMode(input_, saved_ & ~ENABLE_ECHO_INPUT) != 0;
  }
  ~EchoOff() { Restore(); }
  void Restore() const {
    if (have_) {
      SetConsoleMode(input_, saved_);
      have_ = false;
      WriteToConsole("\n");
    }
  }

 private:
  HANDLE input_;
  DWORD saved_;
  mutable bool have_ = false;
};

}  // namespace

bool StdinIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool ReadStdinWithoutEcho(const LineReader& readLine) {
  const EchoOff quiet;
  const bool result = readLine(ReadStdinByte);
  quiet.Restore();
  return result;
}

bool AskOnTerminal(const char* prompt, const LineReader& readLine) {
  WriteToConsole(prompt);
  return ReadStdinWithoutEcho(readLine);
}

// Windows writes no core file of its own.
void NoCoreDumps() {}

bool TerminalOutput() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(out, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
         SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void TerminalSize(size_t* columns, size_t* rows) {
  *columns = 80, *rows = 24;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    *columns = static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    *rows = static_cast<size_t>(info.srWindow.Bottom - info.srWindow.Top + 1);
  }
}

}  // namespace addpcli
