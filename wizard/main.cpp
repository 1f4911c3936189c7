// Setupra: the six-page configuration wizard for OKU device servers.
#include "resource.h"
#include "WizardApp.h"
#include "ui.h"

int main(int argc, char** argv) {
  ui::ProgramInfo info;
  info.name = "Setupra";
  info.resourceName = "setupra";
  info.windowIconId = wizard::IDI_CHECK;
  return ui::RunProgram(argc, argv, info, [] {
    wizard::CWizardApp theApp;
    theApp.InitInstance();
  });
}
