// wizard_screenshots - walks Setupra from the welcome page to the finish page
// against a simulated device and saves a picture of every page and of the
// password dialog:
//
//   wizard_screenshots --lang TAG --out DIR   (TAG: en, pl, ... of ui/languages.txt)
//
// It plays the device itself, so it runs only on an isolated network (start
// it with scripts/netns-run; scripts/wizard-screenshots does every language).
// Pauses run on a manual clock; pictures are grabbed from the windows as
// they are drawn.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>

#include "PasswordDialog.h"
#include "resource.h"
#include "WizardSheet.h"
#include "devsim.h"
#include "netguard.h"
#include "qt_ui.h"
#include "ui_test.h"

using namespace wizard;

namespace {

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

bool Save(QWidget* widget, const QString& path) {
  ui::PumpMessages();
  widget->repaint();
  const bool ok = widget->grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QString lang = QString::fromLatin1(ui::DefaultLanguage().tag);
  QString out = QStringLiteral(".");
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lang") == 0) lang = QString::fromUtf8(argv[i + 1]);
    if (std::strcmp(argv[i], "--out") == 0) out = QString::fromUtf8(argv[i + 1]);
  }
  if (!CheckIsolatedNetworkForTests(argv[0])) return 1;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const QDir dir(QStringLiteral(WIZARD_RESOURCE_DIR));
  for (const QString& name : dir.entryList({QStringLiteral("*.rc")}, QDir::Files, QDir::Name)) {
    ui::CString error;
    if (!ui::ResourceModule::Current().LoadScript(ui::FromQString(dir.filePath(name)), &error)) {
      std::fprintf(stderr, "%s\n", error.GetString());
      return 1;
    }
  }
  const ui::Language* language = ui::FindLanguageByTag(lang.toStdString());
  if (language == nullptr) {
    std::fprintf(stderr, "wizard_screenshots: no language %s in ui/languages.txt\n", qPrintable(lang));
    return 2;
  }
  ui::ApplyLanguage(language->id);
  QDir().mkpath(out);
  const QString prefix = QDir(out).filePath(QStringLiteral("setupra-%1-").arg(lang));

  // Two devices; the second refuses the factory password once, so that the
  // password dialog shows.
  devsim::Simulator sim;
  std::string error;
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "simulator: %s\n", error.c_str());
    return 1;
  }
  for (uint8_t i = 1; i <= 3; ++i) {
    devsim::DeviceConfig d;
    d.mac = {0x02, 0x4F, 0x4B, 0x31, 0x52, static_cast<uint8_t>(0x10 + i)};
    d.ipAddress = Ip(192, 168, 1, static_cast<uint8_t>(20 + i));
    d.subnetMask = Ip(255, 255, 255, 0);
    d.gatewayAddress = Ip(192, 168, 1, 1);
    d.dhcpEnabled = 0;
    d.hostName = "oku-lab-" + std::to_string(i);
    d.productName = i == 3 ? "Dazo One IA" : "Dazo One EM";
    d.password = i == 1 ? "s3cret" : "mxqe";
    d.rebootSilence = std::chrono::milliseconds(600);
    sim.AddDevice(d);
  }

  ui::ManualClock clock;
  ui::SetClock(&clock);
  int ok = 0;
  int total = 0;
  auto shot = [&](QWidget* w, const char* name) {
    ++total;
    if (Save(w, prefix + QLatin1String(name) + QStringLiteral(".png"))) ++ok;
  };

  {
    CWizardSheet sheet;
    sheet.Create();
    QWidget* window = ui::qt::Widget(sheet);
    shot(window, "1-welcome");

    sheet.PressButton(ui::PSBTN_NEXT);
    ui::PumpMessagesUntil([&] { return sheet.m_discoveryPage.m_list.GetItemCount() >= 3; }, 5000);
    ui::PumpMessagesUntil([] { return false; }, 400);
    // Choose the device with the changed password.
    ui::CListCtrl& list = sheet.m_discoveryPage.m_list;
    for (int row = 0; row < list.GetItemCount(); ++row) {
      if (list.GetItemText(row, 1).EndsWith(":11")) ui::test::ClickItem(list, row);
    }
    shot(window, "2-discovery");

    sheet.PressButton(ui::PSBTN_NEXT);
    sheet.m_networkPage.m_ipAddress.SetAddress(10, 0, 5, 40);
    sheet.m_networkPage.m_subnetMask.SetAddress(255, 255, 255, 0);
    sheet.m_networkPage.m_gateway.SetAddress(10, 0, 5, 1);
    shot(window, "3-network");

    sheet.PressButton(ui::PSBTN_NEXT);
    shot(window, "4-summary");

    bool grabbedDialog = false;
    ui::SetModalHook([&](ui::CDialog& dialog) {
      if (!grabbedDialog) {
        grabbedDialog = true;
        dialog.SetDlgItemText(IDC_PASSWORD, "secret");
        shot(ui::qt::Widget(dialog), "5-password");
      }
      dialog.SetDlgItemText(IDC_PASSWORD, "s3cret");
      dialog.OnOK();
    });
    bool grabbedSave = false;
    clock.onSleep = [&](uint32_t ms) {
      if (!grabbedSave && ms == 1000) {
        grabbedSave = true;
        shot(window, "5-saving");
      }
    };
    sheet.PressButton(ui::PSBTN_NEXT);
    ui::PumpMessagesUntil([&] { return sheet.GetActiveIndex() == 5; }, 30000);
    clock.onSleep = nullptr;
    ui::SetModalHook(nullptr);
    shot(window, "6-finish");

    // A failure on the save page: Back to the summary, Cancel in the
    // password dialog.
    sheet.SetActivePage(3);
    ui::PumpMessages();
    sim.UpdateDevice({0x02, 0x4F, 0x4B, 0x31, 0x52, 0x11}, [](devsim::DeviceConfig& d) { d.password = "other"; });
    ui::SetModalHook([](ui::CDialog& dialog) { dialog.OnCancel(); });
    sheet.PressButton(ui::PSBTN_NEXT);
    ui::PumpMessagesUntil([&] { return sheet.IsButtonEnabled(ui::PSBTN_BACK); }, 10000);
    shot(window, "5-saving-failed");
    ui::SetModalHook(nullptr);
    sheet.DestroyWindow();
  }
  ui::SetClock(nullptr);
  sim.Stop();
  return ok == total ? 0 : 1;
}
