// WelcomePage.h - the first and the last page of Setupra.
#ifndef WIZARD_WELCOMEPAGE_H
#define WIZARD_WELCOMEPAGE_H

#include "WizardPage.h"

namespace wizard {

// Page 1: what the wizard does and what to have ready. Next only.
class CWelcomePage : public CWizardPage {
 public:
  CWelcomePage();
  void DoDataExchange(ui::CDataExchange* pDX) override;
  bool OnSetActive() override;

  ui::CStatic m_picture;  // 1004: the standard warning icon
};

// Page 6: the device has been configured. Finish only.
class CFinishPage : public CWizardPage {
 public:
  CFinishPage();
  void DoDataExchange(ui::CDataExchange* pDX) override;
  bool OnSetActive() override;

  ui::CStatic m_picture;  // 1052: the standard information icon
};

}  // namespace wizard

#endif  // WIZARD_WELCOMEPAGE_H
