// apply.h - "addp apply PLAN": puts every device of a plan file into
// service with the wizard's save sequence, many at once.
#ifndef ADDP_CLI_APPLY_H
#define ADDP_CLI_APPLY_H

#include <cstddef>
#include <cstdio>
#include <functional>

#include "apply_sequence.h"

namespace addpcli {

// Exit statuses of apply beside those of cli_support.h.
enum ApplyExitCode : int {
  kExitPlanError = 5,     // the plan has errors: nothing was sent
  kExitNotAllDone = 6,    // a line ended neither applied nor unchanged (dry run: a device not found)
  kExitInterrupted = 130  // stopped by SIGINT or SIGTERM; the report says where each device stands
};

// What the program gives the command; tests give their own.
struct ApplyEnvironment {
  // Fills buffer (size bytes, wiped by the caller) with the password, the
  // way the other commands take it; false after a message.
  std::function<bool(bool fromStdin, char* buffer, size_t size)> readPassword;
  SequenceTiming timing;        // the wizard's
  Clock* clock = nullptr;       // null: the system clock
  StopRequest* stop = nullptr;  // null: one raised by SIGINT and SIGTERM
  FILE* out = stdout;
  FILE* err = stderr;
};

// argv[0] is "apply". Returns the exit status.
int RunApply(int argc, char** argv, const ApplyEnvironment& environment);

extern const char kApplyHelp[];

}  // namespace addpcli

#endif  // ADDP_CLI_APPLY_H
