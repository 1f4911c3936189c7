// password.h - how set-network, dhcp, reboot and apply take the devices'
// password: never from the command line.
#ifndef ADDP_CLI_PASSWORD_H
#define ADDP_CLI_PASSWORD_H

#include "addp.h"

namespace addpcli {

// A password buffer that is wiped when it goes away.
struct Password {
  char text[ADDP_MAX_PASSWORD + 2] = {};
  ~Password();
};

// Fills password, in this order: one line of standard input (fromStdin),
// ADDP_PASSWORD, a prompt on a terminal, the devices' default password
// (said on standard error). False (with a message) when there is none or
// it is too long. No core dump is written from here on.
bool ReadPassword(bool fromStdin, Password* password);

}  // namespace addpcli

#endif  // ADDP_CLI_PASSWORD_H
