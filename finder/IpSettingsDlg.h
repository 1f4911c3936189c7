// IpSettingsDlg.h - the IP settings dialog: DHCP or a fixed address, mask
// and gateway for one device, sent with ADDP, followed by a reboot and the
// wait for the device to answer again.
#ifndef FINDER_IPSETTINGSDLG_H
#define FINDER_IPSETTINGSDLG_H

#include "addp.h"
#include "ui.h"

namespace finder {

class CIpSettingsDlg : public ui::CDialog {
 public:
  explicit CIpSettingsDlg(ui::CWnd* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  // The apply sequence (button 1, Enter).
  void OnOK() override;
  // 0: DHCP, 1: manual. Reloads the device's values into the controls.
  void SetAddressMode(int manual);

  // The selected row's record; the main window's list owns it.
  ADDPDeviceInfo* device = nullptr;

  // Fields exchanged with the controls.
  ui::CString password;     // 1010
  ui::CString macText;      // 1012
  ui::CString productText;  // 1011
  int manualMode = -1;  // radio group 1017 / 1018
  ui::CString statusText;   // 1013

  ui::CStatic userLabel;      // 1029
  ui::CStatic productLabel;   // 1025
  ui::CStatic passwordLabel;  // 1030
  ui::CStatic maskLabel;      // 1028
  ui::CStatic macLabel;       // 1026
  ui::CStatic ipLabel;        // 1027
  ui::CStatic explanation;    // 1024
  ui::CStatic gatewayLabel;   // 1005
  ui::CButton dhcpButton;     // 1017
  ui::CButton manualButton;   // 1018
  ui::CButton applyButton;    // 1
  ui::CButton cancelButton;   // 2
  ui::CIPAddressCtrl ipAddressField;   // 1007
  ui::CIPAddressCtrl gatewayField;     // 1009
  ui::CIPAddressCtrl subnetMaskField;  // 1008
  ui::CEdit passwordField;             // 1010

 private:
  void ShowStatus(int textId);
};

}  // namespace finder

#endif  // FINDER_IPSETTINGSDLG_H
