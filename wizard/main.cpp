// Setupra: the six-page configuration wizard for OKU device servers.
#include "Resource.h"
#include "WizardApp.h"
#include "ui.h"

int main(int argc, char** argv) {
  ui::ProgramInfo info;
  info.name = "Setupra";
  info.resourceName = "setupra";
  info.windowIconId = IDI_CHECK;
  return ui::RunProgram(argc, argv, info, [] {
    CWizardApp theApp;
    theApp.InitInstance();
  });
}
