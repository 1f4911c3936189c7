// DialogSupport.h - what Scoutra's dialogs share: texts from the string
// table, the error box for a failed device command (ShowDeviceError), the
// wait for a rebooting device (WaitForDevice) and a password's bytes. The
// texts made from a record and the rules of the commands are the two
// programs' own, in app_common/ (DeviceText.h, DeviceCommands.h).
#ifndef FINDER_DIALOGSUPPORT_H
#define FINDER_DIALOGSUPPORT_H

#include <string>

#include "DeviceCommands.h"
#include "DeviceText.h"
#include "addp.h"
#include "ui.h"

namespace finder {

using app::Accepted;
using app::CommandError;
using app::DeviceError;
using app::DeviceMac;
using app::kMagic;
using app::kStepPauseMs;
using app::MacText;
using app::RecordText;

// Sets a window's text to text id of the current language; a number without
// a text in that language leaves the window's text as it is.
void SetTextFromTable(ui::CWnd& window, int id);

// Shows the error of the last ADDP call on handle in a message box owned by
// owner (text 10036, plus the power-cycle advice 10086 for a time-out);
// returns the error code.
int ShowDeviceError(ui::CWnd* owner, ADDPHandle handle);
// The same for an error read earlier (app::CommandError).
int ShowDeviceError(ui::CWnd* owner, const DeviceError& error);

// Waits for a device that was told to reboot: kStepPauseMs (5 s), then
// app::WaitForDeviceToReturn (up to 61 requests for its description, 1 s
// apart). True as soon as one is answered, false when none was.
bool WaitForDevice(ADDPHandle handle, const MacAddress& mac);

// A password as the commands take it (UTF-8, NUL-terminated); the bytes are
// wiped (addpsupport::SecureWipe) when it goes away.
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

#endif  // FINDER_DIALOGSUPPORT_H
