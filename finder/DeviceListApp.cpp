#include "DeviceListApp.h"

#include <QCoreApplication>

#include "DeviceListDlg.h"

namespace finder {

bool CDeviceListApp::InitInstance() {
  // Polish for a Polish user language (any region), English otherwise.
  language = ui::ChooseUserLanguage();
  ui::SetThreadLanguage(language);
  ui::InstallQtTranslations(language, QCoreApplication::instance());

  {
    CDeviceListDlg dialog;
    mainWnd = &dialog;
    dialog.DoModal();
    mainWnd = nullptr;
  }
  return false;
}

}  // namespace finder
