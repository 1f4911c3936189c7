// program_run.h - runs a program of the tree the way a shell would, and
// gives its exit status and what it wrote.
#ifndef ADDP_TEST_PROGRAM_RUN_H
#define ADDP_TEST_PROGRAM_RUN_H

#include <map>
#include <string>
#include <vector>

// The exit status (128 + the signal for one that killed it) and the output.
struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

// Runs program with the given arguments and environment additions (a value
// of nullptr removes the variable), standard input from the file input
// (/dev/null by default). ADDP_PASSWORD, ADDP_DEFAULT_PASSWORD and
// ADDP_SETTINGS of the test's own environment are not passed on.
ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                      const std::map<std::string, const char*>& env = {}, const std::string& input = "/dev/null");

#endif  // ADDP_TEST_PROGRAM_RUN_H
