// list_flood: the resident memory of Scoutra's main window or Setupra's
// discovery page while one host floods their search with answers.
//
// A flooder thread (flooder.h) hears the window's discovery request and
// answers it with distinct well-formed answers as fast as it can, from one
// source, for SECONDS (default 30). The window runs as in the program, on
// Qt's offscreen platform, and takes every answer it is told of. Printed
// each 5 s: the answers sent and the process's resident memory, against
// that of the open window before the flood; at the end the peak and the
// device rows listed (or that the window is still busy taking answers). --uncapped lifts the list's row limit (as the
// lists were before it), --longest floods with the largest answers (four 255-byte texts) instead of short ones. An
// uncapped run stops early at 2 GB.
//
//   scripts/netns-run build/bench/list_flood finder|wizard [--uncapped] [--longest] [SECONDS]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "DeviceListDlg.h"
#include "WizardSheet.h"
#include "flooder.h"
#include "netguard.h"
#include "qt_ui.h"
#include "ui_test.h"
#include "ui.h"

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

bool LoadResources(const char* directory) {
  ui::ResourceModule& module = ui::ResourceModule::Current();
  const QDir dir(QString::fromUtf8(directory));
  for (const QString& name : dir.entryList({QStringLiteral("*.rc")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    ui::CString error;
    if (!file.open(QIODevice::ReadOnly) || !module.LoadScriptText(ui::FromQString(QString::fromUtf8(file.readAll())),
                                                                  ui::FromQString(dir.absolutePath()), &error)) {
      std::fprintf(stderr, "list_flood: %s: %s\n", name.toUtf8().constData(), error.GetString());
      return false;
    }
  }
  return true;
}

int DeviceRows(const ui::CListCtrl& list) {
  int n = 0;
  for (int i = 0; i < list.GetItemCount(); ++i) n += list.GetItemData(i) != nullptr;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (!CheckIsolatedNetworkForTests(argv[0])) return 1;
  std::string why;
  if (!EnterPrivateNetwork(&why)) std::fprintf(stderr, "list_flood: staying in this namespace (%s)\n", why.c_str());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  bool wizardPage = false, uncapped = false, longest = false;
  int seconds = 30;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "wizard") == 0) {
      wizardPage = true;
    } else if (std::strcmp(argv[i], "finder") == 0) {
      wizardPage = false;
    } else if (std::strcmp(argv[i], "--uncapped") == 0) {
      uncapped = true;
    } else if (std::strcmp(argv[i], "--longest") == 0) {
      longest = true;
    } else {
      seconds = std::atoi(argv[i]);
    }
  }
  QApplication app(argc, argv);
  if (!LoadResources(wizardPage ? LIST_FLOOD_WIZARD_RESOURCES : LIST_FLOOD_FINDER_RESOURCES)) return 1;

  // The window opens and settles with nothing answering: the baseline.
  finder::CDeviceListDlg* dlg = nullptr;
  wizard::CWizardSheet* sheet = nullptr;
  const ui::CListCtrl* list = nullptr;
  bench::Flooder flooder;
  flooder.longest = longest;
  if (!flooder.Start()) {
    std::fprintf(stderr, "list_flood: the flooder cannot listen\n");
    return 1;
  }
  if (wizardPage) {
    sheet = new wizard::CWizardSheet;
    if (!sheet->Create()) return 1;
    if (uncapped) sheet->m_discoveryPage.m_maxDeviceRows = INT_MAX;
    ui::PumpMessages();
    list = &sheet->m_discoveryPage.m_list;
  } else {
    dlg = new finder::CDeviceListDlg;
    if (!dlg->Create()) return 1;
    if (uncapped) dlg->m_maxDeviceRows = INT_MAX;
    ui::qt::Widget(*dlg)->show();
    list = &dlg->m_deviceList;
  }
  const long idle = ResidentKiB();
  std::printf("%s%s%s: window open, %ld KiB resident\n", wizardPage ? "Setupra discovery page" : "Scoutra main window",
              uncapped ? " (no row limit)" : "", longest ? ", longest answers" : ", short answers", idle);
  std::fflush(stdout);
  // The search starts now (Scoutra's at once, Setupra's on its discovery
  // page), and the flooder answers its request. The resident set is read
  // on a thread of its own: a window without a row limit may never return
  // from taking the answers of a flood.
  if (sheet) sheet->PressButton(ui::PSBTN_NEXT);
  const auto start = Clock::now();
  std::atomic<bool> windowBack{false};
  std::thread sampler([&] {
    long peak = idle;
    for (int tick = 1; tick <= seconds; ++tick) {
      std::this_thread::sleep_until(start + std::chrono::seconds(tick));
      const long now = ResidentKiB();
      peak = std::max(peak, now);
      if (tick % 5 == 0 || tick == seconds || now > 2L * 1024 * 1024) {
        std::printf("  %2d s: %llu answers sent, %ld KiB resident (+%ld)\n", tick,
                    static_cast<unsigned long long>(flooder.sent.load()), now, now - idle);
        std::fflush(stdout);
      }
      if (now > 2L * 1024 * 1024) break;
    }
    std::printf("  peak %ld KiB resident (%.1f MB, +%.1f MB over the open window)\n", peak, peak / 1024.0,
                (peak - idle) / 1024.0);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    if (!windowBack) {
      std::printf("  the window was still busy taking answers %d s after the end\n", 3);
      std::fflush(stdout);
      std::_Exit(0);
    }
  });
  ui::PumpMessagesUntil([&] { return Clock::now() - start >= std::chrono::seconds(seconds); }, (seconds + 1) * 1000);
  windowBack = true;
  std::printf("  %d device rows listed\n", DeviceRows(*list));
  std::fflush(stdout);
  sampler.join();
  flooder.Finish();
  if (sheet) {
    sheet->DestroyWindow();
    delete sheet;
  }
  if (dlg) {
    dlg->DestroyWindow();
    delete dlg;
  }
  return 0;
}
