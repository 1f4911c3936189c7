// WizardPage.h - the base of Setupra's six pages.
#ifndef WIZARD_WIZARDPAGE_H
#define WIZARD_WIZARDPAGE_H

#include "PropertySheet.h"

// A Wizard97 interior page: its template, a header title and a header
// subtitle (string numbers), no Help button. SetWizardButtons (inherited)
// posts the button request to the sheet, so it takes effect after the
// current handler returns.
class CWizardPage : public ui::CPropertyPage {
 public:
  CWizardPage(int templateId, int headerTitleId, int headerSubTitleId);
};

#endif  // WIZARD_WIZARDPAGE_H
