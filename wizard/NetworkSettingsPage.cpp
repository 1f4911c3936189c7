/*
 * Lets the user choose between DHCP and three typed addresses, and carries the choice from the
 * device's record to the wizard state. OnSetActive fills the controls from m_state.device, the
 * radio handlers switch the address fields on or off, and OnWizardNext writes the result that the
 * saving page later sends. m_choice mirrors the radio group and reaches the screen only through
 * UpdateData(false).
 */
#include "NetworkSettingsPage.h"

#include "resource.h"

namespace wizard {

CNetworkSettingsPage::CNetworkSettingsPage(WizardState& state)
    : CWizardPage(IDD_NETWORK_SETTINGS, IDS_NETWORK_TITLE, IDS_NETWORK_SUBTITLE), m_state(state) {
  OnCommand(IDC_USE_DHCP, [this] { OnUseDhcp(); });
  OnCommand(IDC_USE_STATIC, [this] { OnUseStatic(); });
}

void CNetworkSettingsPage::DoDataExchange(ui::CDataExchange* pDX) {
  CWizardPage::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_IP_ADDRESS, m_ipAddress);
  ui::DDX_Control(pDX, IDC_SUBNET_MASK, m_subnetMask);
  ui::DDX_Control(pDX, IDC_GATEWAY, m_gateway);
  // The group is read as a zero-based index from its first button, hence 0 for DHCP and 1 for
  // fixed addresses.
  ui::DDX_Radio(pDX, IDC_USE_DHCP, m_choice);
}

bool CNetworkSettingsPage::OnSetActive() {
  const ADDPDeviceInfo& device = m_state.device;
  m_ipAddress.SetAddress(ui::NetworkToFieldAddress(device.ipAddress));
  m_subnetMask.SetAddress(ui::NetworkToFieldAddress(device.subnetMask));
  m_gateway.SetAddress(ui::NetworkToFieldAddress(device.gatewayAddress));
  SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  // Only the exact value 1 selects DHCP; any other value opens the address fields.
  if (device.dhcpEnabled == 1) {
    m_choice = 0;
    EnableAddressFields(false);
  } else {
    m_choice = 1;
    EnableAddressFields(true);
  }
  UpdateData(false);
  return CWizardPage::OnSetActive();
}

void CNetworkSettingsPage::OnUseDhcp() {
  m_choice = 0;
  // The fields are disabled but not cleared, so switching back to fixed addresses shows the same
  // values again.
  EnableAddressFields(false);
  UpdateData(false);
}

void CNetworkSettingsPage::OnUseStatic() {
  m_choice = 1;
  EnableAddressFields(true);
  UpdateData(false);
}

ui::LRESULT CNetworkSettingsPage::OnWizardNext() {
  UpdateData(true);
  ui::DWORD ip = 0, mask = 0, gateway = 0;
  m_ipAddress.GetAddress(ip);
  m_subnetMask.GetAddress(mask);
  m_gateway.GetAddress(gateway);
  // With DHCP the static members of the state keep whatever they held; useDhcp tells the saving
  // step to ignore them.
  if (m_choice == 0) {
    m_state.useDhcp = 1;
  } else {
    m_state.useDhcp = 0;
    m_state.staticIp = ui::FieldToNetworkAddress(ip);
    m_state.staticMask = ui::FieldToNetworkAddress(mask);
    m_state.staticGateway = ui::FieldToNetworkAddress(gateway);
  }
  return CWizardPage::OnWizardNext();
}

void CNetworkSettingsPage::EnableAddressFields(bool enable) {
  m_ipAddress.EnableWindow(enable);
  m_subnetMask.EnableWindow(enable);
  m_gateway.EnableWindow(enable);
}

}  // namespace wizard
