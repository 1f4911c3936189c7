// DeviceListApp.h - Scoutra's application object: chooses the language and
// runs the main window modally.
#ifndef FINDER_DEVICELISTAPP_H
#define FINDER_DEVICELISTAPP_H

#include <cstdint>

#include "ui.h"

namespace finder {

class CDeviceListDlg;

class CDeviceListApp {
 public:
  // Chooses the language from the user's locale, runs the main window and
  // returns false once it has closed: the program has no message loop of
  // its own and ends.
  bool InitInstance();

  // The language the texts are loaded in (set by InitInstance).
  uint16_t m_language = ui::DefaultLanguage().id;
  // The main window while it runs.
  CDeviceListDlg* m_mainWnd = nullptr;
};

}  // namespace finder

#endif  // FINDER_DEVICELISTAPP_H
