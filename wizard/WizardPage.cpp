/*
 * Prepares the settings common to the wizard's pages: a structure size that covers header texts,
 * and flags.
 */
#include "WizardPage.h"

namespace wizard {

CWizardPage::CWizardPage(int templateId, int headerTitleId, int headerSubTitleId)
    : CPropertyPage(templateId, headerTitleId, headerSubTitleId) {
  m_psp.dwSize = ui::PROPSHEETPAGE_V2_SIZE;
  m_psp.dwFlags |= ui::PSP_USEHEADERTITLE | ui::PSP_USEHEADERSUBTITLE;
  m_psp.dwFlags &= ~ui::PSP_HASHELP;
}

}  // namespace wizard
