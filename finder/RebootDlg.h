// RebootDlg.h - the reboot dialog: asks one device to restart and waits
// until it answers again.
#ifndef FINDER_REBOOTDLG_H
#define FINDER_REBOOTDLG_H

#include <QString>

#include "addp.h"
#include "ui.h"

namespace finder {

class CRebootDlg : public ui::CDialog {
 public:
  explicit CRebootDlg(ui::CWnd* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  // Button 1020: the reboot sequence.
  void OnRebootClicked();

  // The selected row's record; the main window's list owns it.
  ADDPDeviceInfo* device = nullptr;

  // Fields exchanged with the controls.
  QString nameText;       // 1015
  QString macText;        // 1016
  QString password;       // 1014
  QString statusText;     // 1013
  QString passwordLabel;  // 1022
  QString userLabel;      // 1023

  ui::CButton closeButton;   // 1
  ui::CButton rebootButton;  // 1020
  ui::CEdit passwordField;   // 1014
};

}  // namespace finder

#endif  // FINDER_REBOOTDLG_H
