#include "WizardApp.h"

#include "WizardSheet.h"
#include "ui.h"

uint16_t CWizardApp::SelectLanguage(uint16_t languageId) {
  const uint16_t language = ui::ChooseLanguage(languageId);
  ui::SetThreadLanguage(language);
  return language;
}

bool CWizardApp::InitInstance() {
  const uint16_t language = ui::ChooseUserLanguage();
  ui::ApplyLanguage(language);
  {
    CWizardSheet sheet;
    sheet.DoModal();
  }
  return false;
}
