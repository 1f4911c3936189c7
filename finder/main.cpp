// Scoutra: finds the OKU serial-device servers on the local network and
// puts them into service.
#include "DeviceListApp.h"
#include "ui.h"

int main(int argc, char** argv) {
  ui::ProgramInfo info;
  info.name = "Scoutra";
  info.resourceName = "scoutra";
  return ui::RunProgram(argc, argv, info, [] {
    finder::CDeviceListApp theApp;
    theApp.InitInstance();
  });
}
