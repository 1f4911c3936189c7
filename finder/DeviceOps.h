// DeviceOps.h - what Scoutra's dialogs share: the texts made from a device
// record, the error box for a failed device command (ShowDeviceError) and
// the wait for a rebooting device (WaitForDevice). What Setupra does alike
// is in app_common/ (DeviceText.h, DeviceCommands.h).
#ifndef FINDER_DEVICEOPS_H
#define FINDER_DEVICEOPS_H

#include <cstdint>
#include <string>

#include "DeviceCommands.h"
#include "DeviceText.h"
#include "addp.h"
#include "ui.h"

namespace finder {

using app::Accepted;
using app::DeviceMac;
using app::kMagic;
using app::kStepPauseMs;
using app::MacText;
using app::RecordText;

// "N/A" when the answer did not carry the DHCP field, else "Enabled" for
// dhcpEnabled 1 and "Disabled" for any other value.
const char* DhcpModeText(const ADDPDeviceInfo& device);

// The panel text of the main window (format 10018) and the details of the
// device information dialog (format 10047) for a record, in the current
// language; empty when the format is missing.
ui::CString FormatIpViewText(const ADDPDeviceInfo& device);
ui::CString FormatDeviceDetails(const ADDPDeviceInfo& device);

// Sets a window's text to text id of the current language; a number without
// a text in that language leaves the window's text as it is.
void SetTextFromTable(ui::CWnd& window, int id);

// The error of a device command: the handle's last error code and message.
struct DeviceError {
  int32_t code = 0;
  std::string message;
};

// Reads the handle's last error now (an invalid or null handle gives -1 and
// an empty message).
DeviceError ReadLastError(ADDPHandle handle);

// The error of a command that returned result, read now: a command that
// failed with -1 before it could record an error of its own (a local
// failure, such as a password the command cannot carry) is reported as code
// -1 with an empty message, never as the success the handle last recorded.
DeviceError CommandError(ADDPHandle handle, int32_t result);

// Shows the error of the last ADDP call on handle in a message box owned by
// owner (text 10036, plus the power-cycle advice 10086 for a time-out);
// returns the error code.
int ShowDeviceError(ui::CWnd* owner, ADDPHandle handle);
// The same for an error read earlier.
int ShowDeviceError(ui::CWnd* owner, const DeviceError& error);

// Waits for a device that was told to reboot: kStepPauseMs (5 s), then
// app::WaitForDeviceToReturn (up to 61 requests for its description, 1 s
// apart). True as soon as one is answered, false when none was.
bool WaitForDevice(ADDPHandle handle, const MacAddress& mac);

// A password as the commands take it (UTF-8, NUL-terminated); the bytes are
// wiped (addpsettings::SecureWipe) when it goes away.
class PasswordBytes {
 public:
  explicit PasswordBytes(const ui::CString& password);
  ~PasswordBytes();
  PasswordBytes(const PasswordBytes&) = delete;
  PasswordBytes& operator=(const PasswordBytes&) = delete;
  const char* c_str() const { return m_bytes.c_str(); }

 private:
  std::string m_bytes;
};

}  // namespace finder

#endif  // FINDER_DEVICEOPS_H
