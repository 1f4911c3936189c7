// PasswordDialog.h - asks for the device's root password after a refusal.
#ifndef WIZARD_PASSWORDDIALOG_H
#define WIZARD_PASSWORDDIALOG_H

#include "ui.h"

namespace wizard {

class CPasswordDialog : public ui::CDialog {
 public:
  explicit CPasswordDialog(ui::CWnd* owner);
  ~CPasswordDialog() override;

  void DoDataExchange(ui::CDataExchange* pDX) override;
  bool OnInitDialog() override;

  ui::CString m_password;  // 1049, empty each time the dialog is made
};

}  // namespace wizard

#endif  // WIZARD_PASSWORDDIALOG_H
