// The process's window registry.
#include <gtest/gtest.h>

#include <vector>

#include "addp_window.h"

namespace {

struct Posted {
  void* context;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};
// Record appends here in posting order for the tests of this file, so a test that counts entries
// has to empty it first.
std::vector<Posted> posted;

bool Record(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  posted.push_back({context, message, wParam, lParam});
  return true;
}
bool Refuse(void*, uint32_t, uintptr_t, intptr_t) { return false; }

TEST(WindowRegistry, OnlyRegisteredWindowsExistAndGetMessages) {
  posted.clear();
  int w1 = 0, w2 = 0;
  ADDPWindow a = &w1, b = &w2;
  EXPECT_FALSE(addp::IsWindow(a));
  EXPECT_FALSE(addp::PostWindowMessage(a, 0x8002, 0, 7));

  int context = 0;
  addp::RegisterWindow(a, Record, &context);
  EXPECT_TRUE(addp::IsWindow(a));
  EXPECT_FALSE(addp::IsWindow(b));
  EXPECT_TRUE(addp::PostWindowMessage(a, 0x8002, 0, 7));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].context, &context);
  EXPECT_EQ(posted[0].message, 0x8002u);
  EXPECT_EQ(posted[0].lParam, 7);

  addp::UnregisterWindow(a);
  EXPECT_FALSE(addp::IsWindow(a));
  EXPECT_FALSE(addp::PostWindowMessage(a, 0x8002, 0, 7));
  EXPECT_EQ(posted.size(), 1u);
}

TEST(WindowRegistry, RegisteringAgainKeepsTheNewestPostFunctionAndContext) {
  posted.clear();
  int w = 0, first = 0, second = 0;
  addp::RegisterWindow(&w, Record, &first);
  addp::RegisterWindow(&w, Refuse, &first);
  EXPECT_FALSE(addp::PostWindowMessage(&w, 1, 0, 0));
  addp::RegisterWindow(&w, Record, &second);
  EXPECT_TRUE(addp::PostWindowMessage(&w, 1, 0, 0));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].context, &second);
  addp::UnregisterWindow(&w);
}

TEST(WindowRegistry, NullWindowOrFunctionIsNeverRegistered) {
  int w = 0;
  addp::RegisterWindow(nullptr, Record, nullptr);
  EXPECT_FALSE(addp::IsWindow(nullptr));
  addp::RegisterWindow(&w, nullptr, &w);
  EXPECT_FALSE(addp::IsWindow(&w));
}

}  // namespace
