#include "PasswordDialog.h"

#include "addp.h"
#include "resource.h"

namespace wizard {

CPasswordDialog::CPasswordDialog(ui::CWnd* owner) : CDialog(IDD_PASSWORD, owner) {}

CPasswordDialog::~CPasswordDialog() {
  // The typed password does not outlive the dialog in this object.
  m_password.Wipe();
}

void CPasswordDialog::DoDataExchange(ui::CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  ui::DDX_Text(pDX, IDC_PASSWORD, m_password);
}

bool CPasswordDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_PASSWORD_USER, ui::LoadStringOrEmpty(IDS_PASSWORD_USER));
  SetDlgItemText(IDC_PASSWORD_LABEL, ui::LoadStringOrEmpty(IDS_PASSWORD_LABEL));
  // The commands take at most 255 bytes of password (a Polish letter is two).
  if (auto* field = dynamic_cast<ui::CEdit*>(GetDlgItem(IDC_PASSWORD))) field->LimitText(ADDP_MAX_PASSWORD);
  return true;  // the edit box, the first tab stop, takes the focus
}

}  // namespace wizard
