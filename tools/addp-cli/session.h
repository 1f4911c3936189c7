// session.h - what addp's commands share around the library: a handle, its
// last error, the receive ports of the settings file, and what is said
// after a search that nobody answered.
#ifndef ADDP_CLI_SESSION_H
#define ADDP_CLI_SESSION_H

#include <string>

#include "addp.h"

namespace addpcli {

// An open library handle, closed on every path.
struct Handle {
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ~Handle() {
    if (h) ADDPClose(h);
  }
};

std::string LastErrorMessage(ADDPHandle h);

// The receive ports of the settings file, for every search and command;
// a file that cannot be used leaves the default ports (and is reported
// where its password is needed). At exit, warns when every receive port
// was taken.
void UseReceivePortSetting();

// After a search that nobody answered: which interfaces it used, and the
// common causes, on standard error.
void PrintNoAnswerDiagnosis();

}  // namespace addpcli

#endif  // ADDP_CLI_SESSION_H
