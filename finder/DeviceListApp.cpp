#include "DeviceListApp.h"

#include <cstdio>

#include "DeviceListDlg.h"
#include "ReceivePorts.h"
#include "addp_settings.h"
#include "resource.h"

namespace finder {

bool CDeviceListApp::InitInstance() {
  // The language of the user's own (any region), else the default one.
  m_language = ui::ChooseUserLanguage();
  ui::ApplyLanguage(m_language);
  // The administrator's settings, read once: a file that is there but
  // cannot be used is said, and the string table's default password serves.
  const addpsettings::LoadResult settings = addpsettings::ReadProcessSettings();
  // The ports the searches and commands receive on (the firewall rules name
  // them).
  app::UseReceivePorts(settings);
  if (settings.state == addpsettings::LoadResult::State::kError) {
    std::fprintf(stderr, "Scoutra: %s\n", settings.error.c_str());
    ui::MessageBox(nullptr, ui::FormatString(ui::LoadStringOrEmpty(IDS_SETTINGS_ERROR), settings.error.c_str()),
                   "Scoutra", ui::MB_OK | ui::MB_ICONWARNING);
  }

  {
    CDeviceListDlg dialog;
    m_mainWnd = &dialog;
    dialog.DoModal();
    m_mainWnd = nullptr;
  }
  app::ReportReceivePortFallback("Scoutra");
  return false;
}

}  // namespace finder
