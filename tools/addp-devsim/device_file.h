// device_file.h - reading simulated devices from a small text file or from
// a "key=value,key=value" command-line list. The format is described in
// README.md beside this file.
#ifndef ADDP_DEVSIM_DEVICE_FILE_H
#define ADDP_DEVSIM_DEVICE_FILE_H

#include <string>
#include <string_view>
#include <vector>

#include "devsim.h"

namespace devsim {

// Applies one setting to a device. False with a reason for an unknown key
// or a value out of its range.
bool ApplySetting(DeviceConfig& device, std::string_view key, std::string_view value, std::string* error);

// Reads a device file: sections "[device]", each followed by "key = value"
// lines; '#' and ';' start comment lines. Each device needs a mac; a device
// without a password line gets defaultPassword. False with "line N: reason"
// on the first error.
bool ParseDeviceFile(std::string_view text, const std::string& defaultPassword, std::vector<DeviceConfig>* devices,
                     std::string* error);

// Reads one device from "mac=02:4F:4B:00:00:01,ip=10.0.0.5,host-name=a".
// Values cannot contain commas here; use a device file for those.
bool ParseDeviceKeys(std::string_view keys, const std::string& defaultPassword, DeviceConfig* device,
                     std::string* error);

}  // namespace devsim

#endif  // ADDP_DEVSIM_DEVICE_FILE_H
