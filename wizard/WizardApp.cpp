#include "WizardApp.h"

#include <QCoreApplication>
#include <QLocale>

#include "WizardSheet.h"
#include "ui.h"

uint16_t CWizardApp::SelectLanguage(const QLocale& locale) {
  const uint16_t language = ui::ChooseLanguage(locale);
  ui::SetThreadLanguage(language);
  return language;
}

bool CWizardApp::InitInstance() {
  const uint16_t language = ui::ChooseUserLanguage();
  ui::SetThreadLanguage(language);
  ui::InstallQtTranslations(language, QCoreApplication::instance());
  {
    CWizardSheet sheet;
    sheet.DoModal();
  }
  return false;
}
