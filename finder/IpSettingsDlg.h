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
  ADDPDeviceInfo* m_device = nullptr;

  // Fields exchanged with the controls.
  ui::CString m_password;     // 1010
  ui::CString m_macText;      // 1012
  ui::CString m_productText;  // 1011
  int m_manualMode = -1;      // radio group 1017 / 1018
  ui::CString m_statusText;   // 1013

  ui::CStatic m_userLabel;               // 1029
  ui::CStatic m_productLabel;            // 1025
  ui::CStatic m_passwordLabel;           // 1030
  ui::CStatic m_maskLabel;               // 1028
  ui::CStatic m_macLabel;                // 1026
  ui::CStatic m_ipLabel;                 // 1027
  ui::CStatic m_explanation;             // 1024
  ui::CStatic m_gatewayLabel;            // 1005
  ui::CButton m_dhcpButton;              // 1017
  ui::CButton m_manualButton;            // 1018
  ui::CButton m_applyButton;             // 1
  ui::CButton m_cancelButton;            // 2
  ui::CIPAddressCtrl m_ipAddressField;   // 1007
  ui::CIPAddressCtrl m_gatewayField;     // 1009
  ui::CIPAddressCtrl m_subnetMaskField;  // 1008
  ui::CEdit m_passwordField;             // 1010

 private:
  void ShowStatus(int textId);
};

}  // namespace finder

#endif  // FINDER_IPSETTINGSDLG_H
