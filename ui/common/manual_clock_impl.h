// manual_clock_impl.h - the state of the manual clock, shared by
// window_common.cpp (its timers and time) and each backend's
// ManualClock::Sleep.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "ui_test.h"

namespace ui {

struct ManualClock::Impl {
  int64_t now = 0;
  struct Timer {
    uint32_t period;
    int64_t due;
    std::function<void()> fire;
  };
  std::map<TimerId, Timer> timers;
  TimerId next = 1;
  std::vector<uint32_t> sleeps;
};

}  // namespace ui
