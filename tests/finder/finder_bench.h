// finder_bench.h - what Scoutra's tests share: the program's resources, a
// private network namespace for the simulated devices, records and devices
// with known values, and a main() for Qt Test programs.
#ifndef FINDER_TESTS_FINDER_BENCH_H
#define FINDER_TESTS_FINDER_BENCH_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <string>

#include "addp.h"
#include "qt_ui.h"
#include "ui_test.h"

#ifdef FINDER_TESTS_WITH_DEVSIM
#include "devsim.h"
#endif

namespace finder_test {

// Loads resources/finder/*.rc of the source tree into the current module.
void LoadFinderResources();

// The record every formatting test uses (see finder_bench.cpp for values).
ADDPDeviceInfo MakeKnownRecord();

#ifdef FINDER_TESTS_WITH_DEVSIM
// A simulated device with the known record's values; index varies MAC, IP
// and host name. Reboots are not followed by a silence.
devsim::DeviceConfig MakeKnownDevice(uint8_t index = 0);
devsim::Mac MacOf(uint8_t index);
// Requests of one operation that the simulator received for mac.
size_t CountRequests(const devsim::Simulator& sim, uint16_t operation, const devsim::Mac& mac);
#endif

// Installs a ManualClock and the test hooks (message boxes and web
// addresses are recorded, not shown) for the life of the object.
class Hooks {
 public:
  Hooks();
  ~Hooks();
  ui::ManualClock clock;
  QStringList messageBoxes;  // texts, in order
  QStringList captions;
  QStringList openedUrls;
};

// Texts of the rows of a list, column 0, for comparisons.
QStringList Column(const ui::CListCtrl& list, int column);

// main() of the Qt Test programs. With needsNetwork, the program refuses to
// run outside an isolated network and moves into a private namespace.
int RunTests(QObject& test, int argc, char** argv, bool needsNetwork);

}  // namespace finder_test

#define FINDER_TEST_MAIN(TestClass, needsNetwork)                 \
  int main(int argc, char** argv) {                               \
    TestClass test;                                               \
    return finder_test::RunTests(test, argc, argv, needsNetwork); \
  }

#endif  // FINDER_TESTS_FINDER_BENCH_H
