// RebootDlg.h - the reboot dialog: asks one device to restart and waits
// until it answers again.
#ifndef FINDER_REBOOTDLG_H
#define FINDER_REBOOTDLG_H

#include "addp.h"
#include "ui.h"

namespace finder {

class CRebootDlg : public ui::CDialog {
 public:
  // How long the outcome stays shown before the dialog closes (or, after an
  // error box, gives the user back the buttons).
  static constexpr ui::UINT kStatusShownMs = 5000;

  explicit CRebootDlg(ui::CWnd* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  // Button 1020: the reboot sequence.
  void OnRebootClicked();

  // The selected row's record; the main window's list owns it.
  ADDPDeviceInfo* m_device = nullptr;

  // Fields exchanged with the controls.
  ui::CString m_nameText;       // 1015
  ui::CString m_macText;        // 1016
  ui::CString m_password;       // 1014
  ui::CString m_statusText;     // 1013
  ui::CString m_passwordLabel;  // 1022
  ui::CString m_userLabel;      // 1023

  ui::CButton m_closeButton;   // 1
  ui::CButton m_rebootButton;  // 1020
  ui::CEdit m_passwordField;   // 1014
};

}  // namespace finder

#endif  // FINDER_REBOOTDLG_H
