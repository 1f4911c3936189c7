// NetworkSettingsPage.h - page 3 of Setupra: DHCP or a fixed address.
#ifndef WIZARD_NETWORKSETTINGSPAGE_H
#define WIZARD_NETWORKSETTINGSPAGE_H

#include "WizardPage.h"
#include "WizardState.h"

namespace wizard {

// Starts every visit from what the device reported and, on Next, stores the
// choice in the wizard state: DHCP, or the three fixed addresses (taken as
// typed, without checks).
class CNetworkSettingsPage : public CWizardPage {
 public:
  explicit CNetworkSettingsPage(WizardState& state);

  void DoDataExchange(ui::CDataExchange* pDX) override;
  bool OnSetActive() override;
  ui::LRESULT OnWizardNext() override;

  void OnUseDhcp();
  void OnUseStatic();

  ui::CIPAddressCtrl m_ipAddress;   // 1017
  ui::CIPAddressCtrl m_subnetMask;  // 1018
  ui::CIPAddressCtrl m_gateway;     // 1019
  int m_choice = -1;                // radio group 1012: 0 DHCP, 1 fixed

 private:
  void EnableAddressFields(bool enable);

  WizardState& m_state;
};

}  // namespace wizard

#endif  // WIZARD_NETWORKSETTINGSPAGE_H
