// commands.h - addp's commands as one table (main.cpp): each command's
// name, its lines of the usage, its summary, its help and what runs it.
// addp --help, addp COMMAND --help and the dispatch are all read from it.
#ifndef ADDP_CLI_COMMANDS_H
#define ADDP_CLI_COMMANDS_H

#include <string_view>

namespace addpcli {

struct CliCommand {
  const char* name;
  // After "addp " in the usage: the command's options and operands (a
  // second line, when there is one, comes already indented).
  const char* synopsis;
  // Its line in the list of commands of addp --help.
  const char* summary;
  // What addp COMMAND --help prints.
  const char* help;
  // argv[0] is the command's name. Returns the exit status.
  int (*run)(int argc, char** argv);
};

// The command of that name, or null.
const CliCommand* FindCommand(std::string_view name);

// The commands' run functions beside RunWatch (watch_command.h).
// search_commands.cpp:
int Discover(int argc, char** argv);
int Info(int argc, char** argv);
int Interfaces(int argc, char** argv);
// device_commands.cpp: set-network, dhcp and reboot (argv[0] says which),
// and apply.
int SendToDevice(int argc, char** argv);
int Apply(int argc, char** argv);

}  // namespace addpcli

#endif  // ADDP_CLI_COMMANDS_H
