// The process's window registry.
#include <gtest/gtest.h>

#include <vector>

#include "addp_window.h"

namespace {

struct Posted {
  ADDPWindow window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};
// Record appends here in posting order for the tests of this file, so a test that counts entries
// has to empty it first.
std::vector<Posted> posted;

bool Record(ADDPWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  posted.push_back({window, message, wParam, lParam});
  return true;
}
// Tells the sender that the post failed and leaves the posted list untouched.
bool Refuse(ADDPWindow, uint32_t, uintptr_t, intptr_t) { return false; }

TEST(WindowRegistry, OnlyRegisteredWindowsExistAndGetMessages) {
  posted.clear();
  int w1 = 0, w2 = 0;
  ADDPWindow a = &w1, b = &w2;
  EXPECT_FALSE(addp::IsWindow(a));
  EXPECT_FALSE(addp::PostWindowMessage(a, 0x8002, 0, 7));

  addp::RegisterWindow(a, Record);
  EXPECT_TRUE(addp::IsWindow(a));
  EXPECT_FALSE(addp::IsWindow(b));
  // The true here is Record's own result passed back; before registration the same call returned
  // false without reaching Record.
  EXPECT_TRUE(addp::PostWindowMessage(a, 0x8002, 0, 7));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].window, a);
  EXPECT_EQ(posted[0].message, 0x8002u);
  EXPECT_EQ(posted[0].lParam, 7);

  addp::UnregisterWindow(a);
  EXPECT_FALSE(addp::IsWindow(a));
  EXPECT_FALSE(addp::PostWindowMessage(a, 0x8002, 0, 7));
  EXPECT_EQ(posted.size(), 1u);
}

TEST(WindowRegistry, RegisteringAgainKeepsTheNewestPostFunction) {
  int w = 0;
  addp::RegisterWindow(&w, Record);
  // With Record still in place, the post below would return true and add an entry to the posted
  // list.
  addp::RegisterWindow(&w, Refuse);
  EXPECT_FALSE(addp::PostWindowMessage(&w, 1, 0, 0));
  addp::UnregisterWindow(&w);
}

TEST(WindowRegistry, NullWindowIsNeverRegistered) {
  addp::RegisterWindow(nullptr, Record);
  EXPECT_FALSE(addp::IsWindow(nullptr));
}

}  // namespace
