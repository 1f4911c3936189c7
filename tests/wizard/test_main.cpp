// main() of the wizard's test programs: a QApplication on the offscreen
// platform. The program built with WIZARD_NET_TESTS sends traffic: it runs
// only on an isolated network and moves into a private namespace first.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <string>

#ifdef WIZARD_NET_TESTS
#include "netguard.h"
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#ifdef WIZARD_NET_TESTS
  if (!GTEST_FLAG_GET(list_tests)) {
    if (!CheckIsolatedNetworkForTests(argv[0])) return 1;
    std::string why;
    if (!EnterPrivateNetwork(&why)) {
      std::fprintf(stderr, "%s: note: no private network namespace (%s); using the current isolated one\n", argv[0],
                   why.c_str());
    }
  }
#endif
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
