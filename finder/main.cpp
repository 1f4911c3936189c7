// Scoutra: finds the OKU serial-device servers on the local network and
// puts them into service.
#include <QApplication>
#include <QString>

#include <cstdio>

#include "DeviceListApp.h"
#include "ui.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Scoutra"));
  QApplication::setDesktopFileName(QStringLiteral("scoutra"));
  ui::SetProgramName(QStringLiteral("Scoutra"));

  QString error;
  if (!ui::LoadProgramResources(QStringLiteral("scoutra"), &error)) {
    std::fprintf(stderr, "Scoutra: cannot load the program's resources: %s\n", error.toLocal8Bit().constData());
    return 1;
  }

  finder::CDeviceListApp theApp;
  theApp.InitInstance();
  return 0;
}
