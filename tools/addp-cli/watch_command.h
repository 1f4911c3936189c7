// watch_command.h - "addp watch": the program's side of the watch (options,
// the library's searches, Ctrl-C, the terminal); the logic is in watch.h.
#ifndef ADDP_CLI_WATCH_COMMAND_H
#define ADDP_CLI_WATCH_COMMAND_H

namespace addpcli {

// argv[0] is "watch". Returns the exit status: 0 after Ctrl-C.
int RunWatch(int argc, char** argv);

extern const char kWatchHelp[];

}  // namespace addpcli

#endif  // ADDP_CLI_WATCH_COMMAND_H
