// options.h - the command line of addp's commands: options and operands
// (getopt_long), usage errors and the forms of a command's operands.
#ifndef ADDP_CLI_OPTIONS_H
#define ADDP_CLI_OPTIONS_H

#include <getopt.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "addp.h"
#include "device_view.h"

namespace addpcli {

// A usage error: one line saying what is wrong, one saying where help is
// (that command's, with a command). Returns the usage exit status.
int Usage(const std::string& message, const char* command = nullptr);

// What getopt_long refused: a long option as written (up to any '='), or
// the short option letter.
std::string UnknownOption(const char* argument);

// The options of a command.
struct Options {
  bool json = false;
  bool csv = false;
  bool passwordStdin = false;
  bool allowConflict = false;
  uint32_t totalMs = 5000, idleMs = 1000;
  DeviceFilter filter;
  std::vector<char*> operands;
};

// Parses a command's options with getopt_long: argv[0] is the command's
// name. Options and operands may come in any order; "--" ends the options.
// Returns -1 when done, else the status to exit with (after --help, which
// prints the command's help, or a usage error).
int ParseOptions(const char* command, int argc, char** argv, const char* shortOptions, const option* longOptions,
                 Options* out);

// The device's MAC address, or nullopt after a usage message: one device,
// not the address that stands for all of them.
std::optional<MacAddress> DeviceMac(const char* text, const char* command);

}  // namespace addpcli

#endif  // ADDP_CLI_OPTIONS_H
