// finder_fill: how Scoutra's list fills when a search brings many answers.
//
// N simulated devices (the device simulator in this process, replies paced
// at 1 Gbit/s line rate) answer the main window's search. Measured:
//   - fill time: from the first search-results notification to the moment
//     the last device row is in the list;
//   - passes and the longest single pass (the longest the window is busy
//     with one notification, i.e. deaf to the user);
//   - memory per listed device: growth of the heap in use and of the
//     resident set from the window with its placeholder row to the filled
//     list, divided by the rows;
//   - responsiveness of the filled list: a click on the last row with its
//     panel text, a repaint of the whole window, and a refresh that clears
//     the list.
// Runs only in an isolated network and moves into a namespace of its own.
//
//   finder_fill [N ...]        (default 10000)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWidget>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DeviceListDlg.h"
#include "devsim.h"
#include "netguard.h"
#include "qt_ui.h"
#include "ui_test.h"
#include "ui.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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

// Bytes the heap has handed out and not taken back.
size_t HeapInUse() { return mallinfo2().uordblks; }

// The main window, with the notification handler timed.
class TimedDeviceListDlg : public finder::CDeviceListDlg {
 public:
  TimedDeviceListDlg() {
    OnMessage(WM_SEARCH_RESULTS, [this](ui::WPARAM w, ui::LPARAM l) {
      const auto start = Clock::now();
      if (passes == 0) first = start;
      const ui::LRESULT r = OnSearchResults(w, l);
      const auto end = Clock::now();
      ++passes;
      if (end - start > longest) longest = end - start;
      last = end;
      return r;
    });
  }
  int DeviceRows() const {
    int n = 0;
    for (int i = 0; i < m_deviceList.GetItemCount(); ++i) n += m_deviceList.GetItemData(i) != nullptr;
    return n;
  }
  int passes = 0;
  Clock::time_point first{}, last{};
  Clock::duration longest{};
};

bool LoadResources() {
  ui::ResourceModule& module = ui::ResourceModule::Current();
  const QDir dir(QStringLiteral(FINDER_RESOURCE_DIR));
  for (const QString& name : dir.entryList({QStringLiteral("*.rc")}, QDir::Files)) {
    ui::CString error;
    if (!module.LoadScript(ui::FromQString(dir.filePath(name)), &error)) {
      std::fprintf(stderr, "finder_fill: %s\n", error.GetString());
      return false;
    }
  }
  return true;
}

int Run(int devices) {
  devsim::SimulatorOptions options;
  options.paceBitsPerSecond = 1000000000ull;
  options.requestLogLimit = 16;
  devsim::Simulator sim(options);
  for (int i = 0; i < devices; ++i) sim.AddDevice(devsim::MakeFullDevice(uint32_t(i), devsim::kFactoryPassword));
  // The window opens and paints first, with no device answering; its
  // memory then is the baseline. The simulator starts next and a refresh
  // searches again.
  const long rssBefore = ResidentKiB();
  auto* dlg = new TimedDeviceListDlg;
  if (!dlg->Create()) {
    std::fprintf(stderr, "finder_fill: no dialog template 101\n");
    return 1;
  }
  ui::qt::Widget(*dlg)->show();
  ui::PumpMessages();
  ui::PumpMessagesUntil([] { return false; }, 300);
  const long rssOpen = ResidentKiB();
  const size_t heapOpen = HeapInUse();
  std::string error;
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "finder_fill: simulator: %s\n", error.c_str());
    return 1;
  }
  dlg->OnRefresh();

  // Wait until every device is listed, or until answers stop coming.
  ui::PumpMessagesUntil([&] { return dlg->DeviceRows() >= devices; }, 30000);
  int stableFor = 0, lastRows = -1;
  while (dlg->DeviceRows() < devices && stableFor < 20) {
    ui::PumpMessagesUntil([] { return false; }, 100);
    stableFor = dlg->DeviceRows() == lastRows ? stableFor + 1 : 0;
    lastRows = dlg->DeviceRows();
  }
  const int rows = dlg->DeviceRows();
  ui::PumpMessages();
  const long rssFilled = ResidentKiB();
  const size_t heapFilled = HeapInUse();

  // Responsiveness of the filled list.
  auto t0 = Clock::now();
  ui::test::ClickItem(dlg->m_deviceList, rows - 1);
  const double clickMs = Ms(Clock::now() - t0);
  t0 = Clock::now();
  ui::qt::Widget(*dlg)->repaint();
  QApplication::processEvents();
  const double paintMs = Ms(Clock::now() - t0);
  t0 = Clock::now();
  dlg->OnRefresh();
  const double refreshMs = Ms(Clock::now() - t0);

  std::printf(
      "devices %d: listed %d rows in %d passes; fill %.1f ms (first notification to last row); "
      "longest pass %.1f ms\n",
      devices, rows, dlg->passes, Ms(dlg->last - dlg->first), Ms(dlg->longest));
  std::printf(
      "  memory per listed device: %.0f bytes of heap, %.0f bytes of resident set "
      "(window open: %ld KiB RSS, +%ld KiB for the window)\n",
      rows > 0 ? (double(heapFilled) - double(heapOpen)) / rows : 0.0,
      rows > 0 ? double(rssFilled - rssOpen) * 1024.0 / rows : 0.0, rssOpen, rssOpen - rssBefore);
  std::printf("  filled list: click on the last row %.2f ms, repaint %.2f ms, refresh (clear) %.2f ms\n", clickMs,
              paintMs, refreshMs);
  std::fflush(stdout);

  dlg->DestroyWindow();
  delete dlg;
  sim.Stop();
  return rows == devices ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (!CheckIsolatedNetworkForTests(argv[0])) return 1;
  std::string why;
  if (!EnterPrivateNetwork(&why)) std::fprintf(stderr, "finder_fill: staying in this namespace (%s)\n", why.c_str());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!LoadResources()) return 1;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts.push_back(10000);
  int status = 0;
  for (int n : counts) status |= Run(n);
  return status;
}
