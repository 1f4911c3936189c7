// Setupra: the six-page configuration wizard for OKU device servers.
#include <QApplication>
#include <QIcon>

#include <cstdio>

#include "WizardApp.h"
#include "ui.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Setupra"));
  QApplication::setDesktopFileName(QStringLiteral("setupra"));
  ui::SetProgramName(QStringLiteral("Setupra"));
  QString error;
  if (!ui::LoadProgramResources(QStringLiteral("setupra"), &error)) {
    std::fprintf(stderr, "Setupra: cannot load the program's resources: %s\n", qPrintable(error));
    return 1;
  }
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("setupra"), ui::ResourceModule::Current().LoadIcon(137)));
  CWizardApp theApp;
  theApp.InitInstance();
  return 0;
}
