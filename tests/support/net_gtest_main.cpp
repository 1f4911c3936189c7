// net_gtest_main.cpp - main() of GoogleTest programs that send traffic: the
// tests run only on an isolated network. Listing the tests (which the build
// does outside any namespace) is always allowed.
#include <gtest/gtest.h>

#include "netguard.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests) && !CheckIsolatedNetworkForTests(argv[0])) return 1;
  return RUN_ALL_TESTS();
}
