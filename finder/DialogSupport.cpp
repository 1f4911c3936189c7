#include "DialogSupport.h"

#include "resource.h"
#include "secure_wipe.h"

namespace finder {

void SetTextFromTable(ui::CWnd& window, int id) {
  ui::CString text = window.GetWindowText();
  if (ui::LoadString(text, id)) window.SetWindowText(text);
}

int ShowDeviceError(ui::CWnd* owner, ADDPHandle handle) { return ShowDeviceError(owner, app::ReadLastError(handle)); }

int ShowDeviceError(ui::CWnd* owner, const DeviceError& error) {
  ui::CString text =
      ui::FormatString(ui::LoadStringOrEmpty(IDS_DEVICE_ERROR), static_cast<int>(error.code), error.message.c_str());
  if (error.code == -2) text += ui::LoadStringOrEmpty(IDS_POWER_CYCLE_ADVICE);
  ui::MessageBox(owner, text, ui::ProgramName(), ui::MB_OK);
  return error.code;
}

bool WaitForDevice(ADDPHandle handle, const MacAddress& mac) {
  ui::Sleep(kStepPauseMs);
  return app::WaitForDeviceToReturn(handle, mac);
}

PasswordBytes::PasswordBytes(const ui::CString& password) : m_bytes(password.str()) {}

PasswordBytes::~PasswordBytes() { addpsupport::SecureWipe(m_bytes); }

}  // namespace finder
