// DeviceCommands.h - the rules both programs follow around device commands:
// the handle's magic, which results count as accepted, how a failed
// command's error is read, the pauses, and the wait for a rebooting device
// to answer again.
#ifndef APP_COMMON_DEVICECOMMANDS_H
#define APP_COMMON_DEVICECOMMANDS_H

#include <cstdint>
#include <functional>
#include <string>

#include "addp.h"

namespace app {

// The magic every handle of the programs is opened with ("DAZO").
inline constexpr uint32_t kMagic = ADDP_MAGIC_DAZO;

// The pause after an accepted command, before the next step: the devices
// apply settings and start rebooting in that time.
inline constexpr uint32_t kStepPauseMs = 5000;
// Between two requests for the description of a rebooting device.
inline constexpr uint32_t kPollPauseMs = 1000;
// Requests after the first one, at most, while a device reboots.
inline constexpr int kFurtherPolls = 60;

// What a command result means for a settings or reboot sequence: 0 is an
// accepted command, -2 a reply that did not come in time, which the devices
// are known to cause while they apply settings; both count as accepted.
inline bool Accepted(int32_t result) { return result == 0 || result == -2; }

// The error of a device command: the handle's last error code and message.
struct DeviceError {
  int32_t code = 0;
  std::string message;
};

// Reads the handle's last error now (an invalid or null handle gives -1 and
// an empty message).
DeviceError ReadLastError(ADDPHandle handle);

// The error of a command that returned result, read once, right after the
// command (later calls on the handle replace the last error): a command
// that failed with -1 before it could record an error of its own (a local
// failure, such as a password the command cannot carry) is reported as
// code -1 with an empty message, never as the success the handle last
// recorded.
DeviceError CommandError(ADDPHandle handle, int32_t result);

// Asks the device for its description until it answers: once, then up to
// kFurtherPolls more times, kPollPauseMs apart (ui::Sleep, so the windows
// stay painted), calling beforePause (when set) before each pause. True as
// soon as one request is answered, false when none was.
bool WaitForDeviceToReturn(ADDPHandle handle, const MacAddress& mac, const std::function<void()>& beforePause = {});

}  // namespace app

#endif  // APP_COMMON_DEVICECOMMANDS_H
