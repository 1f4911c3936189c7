// terminal.h - what addp does with the terminal: while it takes a password,
// standard input's kind, its echo, a prompt where the user types, and no
// core dump of the process; for addp watch, whether standard output can
// move the cursor, and its size. One file per platform (terminal_posix.cpp,
// terminal_win32.cpp) behind these functions.
#ifndef ADDP_CLI_TERMINAL_H
#define ADDP_CLI_TERMINAL_H

#include <cstddef>
#include <functional>

namespace addpcli {

// One byte of input into *c; false at the end of input or on an error.
using ReadByte = bool (*)(char* c);
// Reads a line from the byte source it is given; its result is passed on.
using LineReader = std::function<bool(ReadByte)>;

// Whether standard input is a terminal (on Windows: a console).
bool StdinIsTerminal();

// Runs readLine on standard input with its echo off while it is a terminal
// (the newline still shows) and restores the echo after it.
bool ReadStdinWithoutEcho(const LineReader& readLine);

// Shows prompt where the user types, not on standard error (the controlling
// terminal; on Windows the console), so that it shows when the output goes
// to a file, and runs readLine on what is typed there with the echo off.
// True without reading anything when there is no terminal to ask on.
bool AskOnTerminal(const char* prompt, const LineReader& readLine);

// No core file while the process holds a password: a crash must not leave
// one on disk, and nothing else may read this process's memory.
void NoCoreDumps();

// Whether standard output is a terminal that takes the cursor movements
// of the watch's table (Windows: a console with virtual-terminal
// processing, which this switches on).
bool TerminalOutput();

// The size of standard output's terminal; 80 by 24 when it cannot be read.
void TerminalSize(size_t* columns, size_t* rows);

}  // namespace addpcli

#endif  // ADDP_CLI_TERMINAL_H
