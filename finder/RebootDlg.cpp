#include "RebootDlg.h"

#include "DialogSupport.h"
#include "addp_settings.h"
#include "resource.h"

namespace finder {

CRebootDlg::CRebootDlg(ui::CWnd* parent) : ui::CDialog(IDD_REBOOT, parent) {
  m_password = addpsettings::DefaultPassword(ui::LoadStringOrEmpty(IDS_DEFAULT_PASSWORD).str());
  OnCommand(IDC_REBOOT, [this] { OnRebootClicked(); });
}

void CRebootDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::CDialog::DoDataExchange(pDX);
  ui::DDX_Control(pDX, ui::IDOK, m_closeButton);
  ui::DDX_Control(pDX, IDC_REBOOT, m_rebootButton);
  ui::DDX_Control(pDX, IDC_REBOOT_PASSWORD, m_passwordField);
  ui::DDX_Text(pDX, IDC_REBOOT_NAME, m_nameText);
  ui::DDX_Text(pDX, IDC_REBOOT_MAC, m_macText);
  ui::DDX_Text(pDX, IDC_REBOOT_PASSWORD, m_password);
  ui::DDX_Text(pDX, IDC_STATUS, m_statusText);
  ui::DDX_Text(pDX, IDC_REBOOT_PASSWORD_LABEL, m_passwordLabel);
  ui::DDX_Text(pDX, IDC_REBOOT_USER, m_userLabel);
}

bool CRebootDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();

  // The commands take at most 255 bytes of password (a Polish letter is two).
  m_passwordField.LimitText(ADDP_MAX_PASSWORD);

  SetTextFromTable(*this, IDS_REBOOT_CAPTION);
  // English has no text 10044: the line is then the bare product name.
  ui::LoadString(m_nameText, IDS_REBOOT_NAME);
  if (m_device != nullptr) {
    m_nameText += RecordText(m_device->productName);
    const uint8_t* m = m_device->macAddress;
    m_macText = ui::FormatString(ui::LoadStringOrEmpty(IDS_REBOOT_MAC), unsigned(m[0]), unsigned(m[1]), unsigned(m[2]),
                                 unsigned(m[3]), unsigned(m[4]), unsigned(m[5]));
  }
  ui::LoadString(m_userLabel, IDS_REBOOT_USER);
  ui::LoadString(m_passwordLabel, IDS_REBOOT_PASSWORD_LABEL);
  SetTextFromTable(m_rebootButton, IDS_REBOOT_BUTTON);
  SetTextFromTable(m_closeButton, IDS_REBOOT_CLOSE);
  UpdateData(false);
  return true;
}

void CRebootDlg::OnRebootClicked() {
  UpdateData(true);
  if (m_device == nullptr) return;

  ADDPHandle handle = ADDPOpen(kMagic);
  const MacAddress mac = DeviceMac(*m_device);
  int32_t result;
  {
    // The inner scope ends before the wait, so these password bytes are wiped as soon as the
    // command returns.
    const PasswordBytes secret(m_password);
    result = ADDPRebootDevice(handle, &mac, secret.c_str());
  }
  // The reboot command's own outcome, kept for the error box: the requests
  // of the wait below overwrite the handle's last error.
  const DeviceError rebootError = CommandError(handle, result);

  ui::LoadString(m_statusText, IDS_STATUS_REBOOTING);
  UpdateData(false);
  // The handler blocks from here on, so the status is painted now.
  UpdateWindow();
  ui::CWaitCursor wait;

  // This runs even when the command was not accepted; the error box then has to wait for at least
  // the 5 s pause.
  const bool answered = WaitForDevice(handle, mac);

  ui::LoadString(m_statusText, answered ? IDS_STATUS_READY : IDS_STATUS_TIMEOUT);
  UpdateData(false);
  UpdateWindow();

  if (!Accepted(result)) ShowDeviceError(this, rebootError);

  ui::Sleep(kStatusShownMs);
  wait.Restore();
  ADDPClose(handle);

  // After a time-out the dialog stays open, so the user can change the password and try again.
  if (answered) ui::CDialog::OnOK();
}

}  // namespace finder
