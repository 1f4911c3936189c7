// net_gtest_main.cpp - main() of GoogleTest programs that send traffic: the
// tests run only on an isolated network. Listing the tests (which the build
// does outside any namespace) is always allowed. Each program then runs in
// a network namespace of its own, so programs running side by side do not
// hear one another.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "netguard.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    if (!CheckIsolatedNetworkForTests(argv[0])) return 1;
#if !defined(_WIN32)
    // (Under Wine the run's one namespace serves: see netguard_win32.cpp.)
    std::string why;
    if (!EnterPrivateNetwork(&why)) {
      std::fprintf(stderr, "%s: note: no private network namespace (%s); using the current isolated one\n", argv[0],
                   why.c_str());
    }
#endif
  }
  return RUN_ALL_TESTS();
}
