// ReceivePorts.h - the receive ports of Scoutra and Setupra: taken from the
// settings file at start, and said on standard error at the end when a
// search or command found every one of them taken.
#ifndef APP_COMMON_RECEIVEPORTS_H
#define APP_COMMON_RECEIVEPORTS_H

#include "addp_settings.h"

namespace app {

// receive-ports of the settings, for every search and command from now on
// (the library's default range when the file sets none or cannot be used).
void UseReceivePorts(const addpsettings::LoadResult& settings);

// When a socket had to take a port outside the range (so the firewall
// rules for the devices' answers did not cover it), one line on standard
// error, "PROGRAM: every receive port ...". Nothing otherwise.
void ReportReceivePortFallback(const char* program);

}  // namespace app

#endif  // APP_COMMON_RECEIVEPORTS_H
