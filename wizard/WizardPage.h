// WizardPage.h - the base of Setupra's six pages.
#ifndef WIZARD_WIZARDPAGE_H
#define WIZARD_WIZARDPAGE_H

#include "PropertySheet.h"

namespace wizard {

// A Wizard97 interior page: its template, a header title and a header
// subtitle (string numbers), no Help button. SetWizardButtons (inherited)
// posts the button request to the sheet, so it takes effect after the
// current handler returns.
class CWizardPage : public ui::CPropertyPage {
 public:
  CWizardPage(int templateId, int headerTitleId, int headerSubTitleId);
};

}  // namespace wizard

#endif  // WIZARD_WIZARDPAGE_H
