/*
 * Runs the wizard's opening and closing pages, neither of which touches the shared state. Data
 * exchange ties m_picture to its control, and each activation sets the buttons and the icon.
 */
#include "WelcomePage.h"

#include "resource.h"

namespace wizard {

CWelcomePage::CWelcomePage() : CWizardPage(IDD_WELCOME, IDS_WELCOME_TITLE, IDS_WELCOME_SUBTITLE) {}

void CWelcomePage::DoDataExchange(ui::CDataExchange* pDX) {
  CWizardPage::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_WELCOME_PICTURE, m_picture);
}

bool CWelcomePage::OnSetActive() {
  SetWizardButtons(ui::PSWIZB_NEXT);
  // The icon goes through m_picture, so DoDataExchange must have attached it by now.
  m_picture.SetIcon(ui::LoadStandardIcon(ui::StandardIcon::Warning));
  return CWizardPage::OnSetActive();
}

CFinishPage::CFinishPage() : CWizardPage(IDD_FINISH, IDS_FINISH_TITLE, IDS_FINISH_SUBTITLE) {}

void CFinishPage::DoDataExchange(ui::CDataExchange* pDX) {
  CWizardPage::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_FINISH_PICTURE, m_picture);
}

bool CFinishPage::OnSetActive() {
  // Leaving out PSWIZB_BACK keeps the user from returning to the save page.
  SetWizardButtons(ui::PSWIZB_FINISH);
  m_picture.SetIcon(ui::LoadStandardIcon(ui::StandardIcon::Information));
  return CWizardPage::OnSetActive();
}

}  // namespace wizard
