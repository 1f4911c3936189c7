#include "WizardApp.h"

#include <cstdio>

#include "resource.h"
#include "WizardSheet.h"
#include "ReceivePorts.h"
#include "addp_settings.h"
#include "ui.h"

namespace wizard {

uint16_t CWizardApp::SelectLanguage(uint16_t languageId) {
  const uint16_t language = ui::ChooseLanguage(languageId);
  ui::SetThreadLanguage(language);
  return language;
}

bool CWizardApp::InitInstance() {
  const uint16_t language = ui::ChooseUserLanguage();
  ui::ApplyLanguage(language);
  // The administrator's settings, read once: a file that is there but
  // cannot be used is said, and the string table's default password serves.
  const addpsettings::LoadResult settings = addpsettings::ReadProcessSettings();
  // The ports the searches and commands receive on (the firewall rules name
  // them).
  app::UseReceivePorts(settings);
  if (settings.state == addpsettings::LoadResult::State::kError) {
    std::fprintf(stderr, "Setupra: %s\n", settings.error.c_str());
    ui::MessageBox(nullptr, ui::FormatString(ui::LoadStringOrEmpty(IDS_SETTINGS_ERROR), settings.error.c_str()),
                   "Setupra", ui::MB_OK | ui::MB_ICONWARNING);
  }
  {
    CWizardSheet sheet;
    sheet.DoModal();
  }
  app::ReportReceivePortFallback("Setupra");
  return false;
}

}  // namespace wizard
