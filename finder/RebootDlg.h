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
  ADDPDeviceInfo* device = nullptr;

  // Fields exchanged with the controls.
  ui::CString nameText;       // 1015
  ui::CString macText;        // 1016
  ui::CString password;       // 1014
  ui::CString statusText;     // 1013
  ui::CString passwordLabel;  // 1022
  ui::CString userLabel;      // 1023

  ui::CButton closeButton;   // 1
  ui::CButton rebootButton;  // 1020
  ui::CEdit passwordField;   // 1014
};

}  // namespace finder

#endif  // FINDER_REBOOTDLG_H
