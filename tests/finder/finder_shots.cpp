// finder_shots: pictures of Scoutra's four dialogs in every language,
// for checking the layout by eye (docs/screenshots/).
//
// The main window lists a few simulated devices (the simulator runs in this
// process, in a network namespace of its own) with the first one clicked;
// the IP settings, reboot and device information dialogs show that device.
//
//   finder_shots OUTPUT_DIR
//
// Writes scoutra-<dialog>-<tag>.png (the languages' tags, ui/languages.txt). Runs only in an isolated network.
#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>
#include <string>

#include "DeviceInfoDlg.h"
#include "DeviceListDlg.h"
#include "IpSettingsDlg.h"
#include "RebootDlg.h"
#include "finder_bench.h"
#include "netguard.h"
#include "ui_test.h"

using namespace finder;

namespace {

bool Save(ui::CDialog& dialog, const QString& path) {
  QWidget* window = ui::qt::Widget(dialog);
  window->show();
  ui::PumpMessagesUntil([] { return false; }, 300);
  const bool ok = window->grab().save(path, "PNG");
  std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(path));
  return ok;
}

int Shoot(const QDir& out, uint16_t language, const char* suffix) {
  ui::SetThreadLanguage(language);
  CDeviceListDlg main;
  if (!main.Create()) return 1;
  ui::qt::Widget(main)->show();
  ui::PumpMessagesUntil([&] { return main.m_deviceList.GetItemCount() >= 4 && main.m_deviceList.GetItemData(0); },
                        5000);
  ui::test::ClickItem(main.m_deviceList, 0);
  int failures = !Save(main, out.filePath(QStringLiteral("scoutra-main-%1.png").arg(suffix)));

  ADDPDeviceInfo* device = main.GetSelectedDevice();
  if (device == nullptr) return failures + 1;
  {
    CIpSettingsDlg ip(&main);
    ip.m_device = device;
    ip.Create();
    failures += !Save(ip, out.filePath(QStringLiteral("scoutra-ipsettings-%1.png").arg(suffix)));
    ip.DestroyWindow();
  }
  {
    CRebootDlg reboot(&main);
    reboot.m_device = device;
    reboot.Create();
    ui::LoadString(reboot.m_statusText, 10043);
    reboot.UpdateData(false);
    failures += !Save(reboot, out.filePath(QStringLiteral("scoutra-reboot-%1.png").arg(suffix)));
    reboot.DestroyWindow();
  }
  {
    CDeviceInfoDlg info(&main);
    info.m_device = device;
    info.Create();
    failures += !Save(info, out.filePath(QStringLiteral("scoutra-deviceinfo-%1.png").arg(suffix)));
    info.DestroyWindow();
  }
  main.DestroyWindow();
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: finder_shots OUTPUT_DIR\n");
    return 2;
  }
  if (!CheckIsolatedNetworkForTests(argv[0])) return 1;
  std::string why;
  if (!EnterPrivateNetwork(&why)) std::fprintf(stderr, "finder_shots: staying in this namespace (%s)\n", why.c_str());
  QApplication app(argc, argv);
  ui::SetProgramName("Scoutra");
  finder_test::LoadFinderResources();

  devsim::Simulator sim;
  for (uint8_t i = 0; i < 4; ++i) {
    devsim::DeviceConfig d = finder_test::MakeKnownDevice(i);
    if (i == 1) d.productName = "ReriRerure TS 16 MEI";
    if (i == 2) d.dhcpEnabled = 0;
    d.replyDelay = std::chrono::milliseconds(20 * i);
    sim.AddDevice(d);
  }
  std::string error;
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "finder_shots: simulator: %s\n", error.c_str());
    return 1;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  int failures = 0;
  for (const ui::Language& language : ui::Languages()) failures += Shoot(out, language.id, language.tag);
  sim.Stop();
  return failures == 0 ? 0 : 1;
}
