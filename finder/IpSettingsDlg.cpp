#include "IpSettingsDlg.h"

#include "DialogSupport.h"
#include "addp_settings.h"
#include "resource.h"

namespace finder {

CIpSettingsDlg::CIpSettingsDlg(ui::CWnd* parent) : ui::CDialog(IDD_IP_SETTINGS, parent) {
  // The password field starts with the default password from the settings file, or with text 10033
  // when the settings give none.
  m_password = addpsettings::DefaultPassword(ui::LoadStringOrEmpty(IDS_DEFAULT_PASSWORD).str());
  OnCommand(IDC_DHCP_MODE, [this] { SetAddressMode(0); });
  OnCommand(IDC_MANUAL_MODE, [this] { SetAddressMode(1); });
}

void CIpSettingsDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::CDialog::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_IP_USER, m_userLabel);
  ui::DDX_Control(pDX, IDC_PRODUCT_LABEL, m_productLabel);
  ui::DDX_Control(pDX, IDC_IP_PASSWORD_LABEL, m_passwordLabel);
  ui::DDX_Control(pDX, IDC_MASK_LABEL, m_maskLabel);
  ui::DDX_Control(pDX, IDC_MAC_LABEL, m_macLabel);
  ui::DDX_Control(pDX, IDC_IP_LABEL, m_ipLabel);
  ui::DDX_Control(pDX, IDC_EXPLANATION, m_explanation);
  ui::DDX_Control(pDX, IDC_GATEWAY_LABEL, m_gatewayLabel);
  ui::DDX_Control(pDX, IDC_DHCP_MODE, m_dhcpButton);
  ui::DDX_Control(pDX, IDC_MANUAL_MODE, m_manualButton);
  ui::DDX_Control(pDX, ui::IDOK, m_applyButton);
  ui::DDX_Control(pDX, ui::IDCANCEL, m_cancelButton);
  ui::DDX_Control(pDX, IDC_IP_ADDRESS, m_ipAddressField);
  ui::DDX_Control(pDX, IDC_GATEWAY, m_gatewayField);
  ui::DDX_Control(pDX, IDC_SUBNET_MASK, m_subnetMaskField);
  ui::DDX_Control(pDX, IDC_IP_PASSWORD, m_passwordField);
  ui::DDX_Text(pDX, IDC_IP_PASSWORD, m_password);
  ui::DDX_Text(pDX, IDC_MAC, m_macText);
  ui::DDX_Text(pDX, IDC_PRODUCT, m_productText);
  // DDX_Radio numbers the group from IDC_DHCP_MODE: 0 is DHCP and 1 is manual, the same values
  // SetAddressMode takes.
  ui::DDX_Radio(pDX, IDC_DHCP_MODE, m_manualMode);
  ui::DDX_Text(pDX, IDC_STATUS, m_statusText);
}

bool CIpSettingsDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();

  // The commands take at most 255 bytes of password (a Polish letter is two).
  m_passwordField.LimitText(ADDP_MAX_PASSWORD);

  SetTextFromTable(*this, IDS_IP_CAPTION);
  SetTextFromTable(m_explanation, IDS_IP_EXPLANATION);
  SetTextFromTable(m_productLabel, IDS_PRODUCT_LABEL);
  SetTextFromTable(m_macLabel, IDS_MAC_LABEL);
  SetTextFromTable(m_dhcpButton, IDS_DHCP_MODE);
  SetTextFromTable(m_manualButton, IDS_MANUAL_MODE);
  SetTextFromTable(m_ipLabel, IDS_IP_LABEL);
  SetTextFromTable(m_maskLabel, IDS_MASK_LABEL);
  SetTextFromTable(m_gatewayLabel, IDS_GATEWAY_LABEL);
  SetTextFromTable(m_userLabel, IDS_IP_USER);
  SetTextFromTable(m_passwordLabel, IDS_PASSWORD_LABEL);
  SetTextFromTable(m_applyButton, IDS_APPLY);
  SetTextFromTable(m_cancelButton, IDS_CANCEL);

  // Only dhcpEnabled 1 opens the dialog in DHCP mode; 0 or another value opens it in manual mode.
  SetAddressMode(m_device != nullptr && m_device->dhcpEnabled == 1 ? 0 : 1);
  UpdateData(false);
  return true;
}

void CIpSettingsDlg::SetAddressMode(int manual) {
  if (m_device == nullptr) return;
  m_macText = MacText(*m_device, false);
  m_manualMode = manual;
  const bool enable = manual == 1;
  // The address fields accept input only in manual mode, but they are filled with the record's
  // values in both modes.
  m_ipAddressField.EnableWindow(enable);
  m_subnetMaskField.EnableWindow(enable);
  m_gatewayField.EnableWindow(enable);
  // The record holds addresses in network order and the control uses its own form, so each value
  // is converted here and converted back in OnOK.
  m_ipAddressField.SetAddress(ui::NetworkToFieldAddress(m_device->ipAddress));
  m_subnetMaskField.SetAddress(ui::NetworkToFieldAddress(m_device->subnetMask));
  m_gatewayField.SetAddress(ui::NetworkToFieldAddress(m_device->gatewayAddress));
  m_productText = RecordText(m_device->productName);
  UpdateData(false);
}

void CIpSettingsDlg::ShowStatus(int textId) {
  ui::LoadString(m_statusText, textId);
  UpdateData(false);
  // OnOK blocks during the wait, so the new status has to be painted here and not left to the
  // message loop.
  UpdateWindow();
}

void CIpSettingsDlg::OnOK() {
  UpdateData(true);
  if (m_device == nullptr) {
    ui::CDialog::OnOK();
    return;
  }

  ADDPHandle handle = ADDPOpen(kMagic);
  const MacAddress mac = DeviceMac(*m_device);
  const PasswordBytes secret(m_password);
  // Set only after both the settings command and the reboot command succeeded; a failure in either
  // one skips the wait.
  bool rebooting = false;

  if (m_manualMode == 0) {
    const int32_t setResult = ADDPSetDHCP(handle, &mac, 1, secret.c_str());
    if (!Accepted(setResult)) {
      ui::CWaitCursor wait;
      ui::Sleep(kStepPauseMs);
      wait.Restore();
      ShowDeviceError(this, CommandError(handle, setResult));
    } else {
      ui::CWaitCursor wait;
      ui::Sleep(kStepPauseMs);
      wait.Restore();
      const int32_t rebootResult = ADDPRebootDevice(handle, &mac, secret.c_str());
      if (!Accepted(rebootResult)) {
        ShowDeviceError(this, CommandError(handle, rebootResult));
      } else {
        rebooting = true;
      }
    }
  } else {
    ui::DWORD ip = 0, mask = 0, gateway = 0;
    m_ipAddressField.GetAddress(ip);
    m_subnetMaskField.GetAddress(mask);
    m_gatewayField.GetAddress(gateway);
    const int32_t setResult =
        ADDPSetNetwork(handle, &mac, ui::FieldToNetworkAddress(ip), ui::FieldToNetworkAddress(mask),
                       ui::FieldToNetworkAddress(gateway), secret.c_str());
    if (!Accepted(setResult)) {
      ShowDeviceError(this, CommandError(handle, setResult));
    } else {
      ui::CWaitCursor wait;
      ui::Sleep(kStepPauseMs);
      wait.Restore();
      // A device that does not confirm the reboot is reported here, with the
      // advice to power-cycle it.
      const int32_t rebootResult = ADDPRebootDevice(handle, &mac, secret.c_str());
      if (rebootResult != 0) {
        ShowDeviceError(this, CommandError(handle, rebootResult));
      } else {
        rebooting = true;
      }
    }
  }

  if (rebooting) {
    ShowStatus(IDS_STATUS_REBOOTING);
    ui::CWaitCursor wait;
    const bool answered = WaitForDevice(handle, mac);
    ShowStatus(answered ? IDS_STATUS_READY : IDS_STATUS_TIMEOUT);
    wait.Restore();
  }

  // The wait still uses the handle, so it is closed last. The base OnOK then ends the dialog
  // whether or not the device was changed.
  ADDPClose(handle);
  ui::CDialog::OnOK();
}

}  // namespace finder
