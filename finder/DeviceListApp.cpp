#include "DeviceListApp.h"

#include "DeviceListDlg.h"

namespace finder {

bool CDeviceListApp::InitInstance() {
  // Polish for a Polish user language (any region), English otherwise.
  language = ui::ChooseUserLanguage();
  ui::ApplyLanguage(language);

  {
    CDeviceListDlg dialog;
    mainWnd = &dialog;
    dialog.DoModal();
    mainWnd = nullptr;
  }
  return false;
}

}  // namespace finder
