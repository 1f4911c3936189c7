#include "IpSettingsDlg.h"

#include "DeviceOps.h"
#include "addp_settings.h"
#include "resource.h"

namespace finder {

CIpSettingsDlg::CIpSettingsDlg(ui::CWnd* parent) : ui::CDialog(IDD_IP_SETTINGS, parent) {
  password = addpsettings::DefaultPassword(ui::LoadStringOrEmpty(IDS_DEFAULT_PASSWORD).str());
  OnCommand(IDC_DHCP_MODE, [this] { SetAddressMode(0); });
  OnCommand(IDC_MANUAL_MODE, [this] { SetAddressMode(1); });
}

void CIpSettingsDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::CDialog::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_IP_USER, userLabel);
  ui::DDX_Control(pDX, IDC_PRODUCT_LABEL, productLabel);
  ui::DDX_Control(pDX, IDC_IP_PASSWORD_LABEL, passwordLabel);
  ui::DDX_Control(pDX, IDC_MASK_LABEL, maskLabel);
  ui::DDX_Control(pDX, IDC_MAC_LABEL, macLabel);
  ui::DDX_Control(pDX, IDC_IP_LABEL, ipLabel);
  ui::DDX_Control(pDX, IDC_EXPLANATION, explanation);
  ui::DDX_Control(pDX, IDC_GATEWAY_LABEL, gatewayLabel);
  ui::DDX_Control(pDX, IDC_DHCP_MODE, dhcpButton);
  ui::DDX_Control(pDX, IDC_MANUAL_MODE, manualButton);
  ui::DDX_Control(pDX, ui::IDOK, applyButton);
  ui::DDX_Control(pDX, ui::IDCANCEL, cancelButton);
  ui::DDX_Control(pDX, IDC_IP_ADDRESS, ipAddressField);
  ui::DDX_Control(pDX, IDC_GATEWAY, gatewayField);
  ui::DDX_Control(pDX, IDC_SUBNET_MASK, subnetMaskField);
  ui::DDX_Control(pDX, IDC_IP_PASSWORD, passwordField);
  ui::DDX_Text(pDX, IDC_IP_PASSWORD, password);
  ui::DDX_Text(pDX, IDC_MAC, macText);
  ui::DDX_Text(pDX, IDC_PRODUCT, productText);
  ui::DDX_Radio(pDX, IDC_DHCP_MODE, manualMode);
  ui::DDX_Text(pDX, IDC_STATUS, statusText);
}

bool CIpSettingsDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();

  // The commands take at most 255 bytes of password (a Polish letter is two).
  passwordField.LimitText(ADDP_MAX_PASSWORD);

  SetTextFromTable(*this, IDS_IP_CAPTION);
  SetTextFromTable(explanation, IDS_IP_EXPLANATION);
  SetTextFromTable(productLabel, IDS_PRODUCT_LABEL);
  SetTextFromTable(macLabel, IDS_MAC_LABEL);
  SetTextFromTable(dhcpButton, IDS_DHCP_MODE);
  SetTextFromTable(manualButton, IDS_MANUAL_MODE);
  SetTextFromTable(ipLabel, IDS_IP_LABEL);
  SetTextFromTable(maskLabel, IDS_MASK_LABEL);
  SetTextFromTable(gatewayLabel, IDS_GATEWAY_LABEL);
  SetTextFromTable(userLabel, IDS_IP_USER);
  SetTextFromTable(passwordLabel, IDS_PASSWORD_LABEL);
  SetTextFromTable(applyButton, IDS_APPLY);
  SetTextFromTable(cancelButton, IDS_CANCEL);

  SetAddressMode(device != nullptr && device->dhcpEnabled == 1 ? 0 : 1);
  UpdateData(false);
  return true;
}

void CIpSettingsDlg::SetAddressMode(int manual) {
  if (device == nullptr) return;
  macText = MacText(*device, false);
  manualMode = manual;
  const bool enable = manual == 1;
  ipAddressField.EnableWindow(enable);
  subnetMaskField.EnableWindow(enable);
  gatewayField.EnableWindow(enable);
  ipAddressField.SetAddress(ui::NetworkToFieldAddress(device->ipAddress));
  subnetMaskField.SetAddress(ui::NetworkToFieldAddress(device->subnetMask));
  gatewayField.SetAddress(ui::NetworkToFieldAddress(device->gatewayAddress));
  productText = RecordText(device->productName);
  UpdateData(false);
}

void CIpSettingsDlg::ShowStatus(int textId) {
  ui::LoadString(statusText, textId);
  UpdateData(false);
  UpdateWindow();
}

void CIpSettingsDlg::OnOK() {
  UpdateData(true);
  if (device == nullptr) {
    ui::CDialog::OnOK();
    return;
  }

  ADDPHandle handle = ADDPOpen(kMagic);
  const MacAddress mac = DeviceMac(*device);
  const PasswordBytes secret(password);
  bool rebooting = false;

  if (manualMode == 0) {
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
    ipAddressField.GetAddress(ip);
    subnetMaskField.GetAddress(mask);
    gatewayField.GetAddress(gateway);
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

  ADDPClose(handle);
  ui::CDialog::OnOK();
}

}  // namespace finder
