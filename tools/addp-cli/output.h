// output.h - one device as addp info shows it: as lines of text, or as a
// JSON object. The lists of discover and watch are in device_view.h.
#ifndef ADDP_CLI_OUTPUT_H
#define ADDP_CLI_OUTPUT_H

#include "addp.h"

namespace addpcli {

// Every field the device reported, one "Name: value" line each (N/A for a
// field it left out), on standard output.
void PrintDeviceDetails(const ADDPDeviceInfo& d);

// The device as one JSON object after indent, on standard output.
void PrintJsonDevice(const ADDPDeviceInfo& d, const char* indent);

}  // namespace addpcli

#endif  // ADDP_CLI_OUTPUT_H
