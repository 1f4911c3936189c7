// messages.cpp - the Windows backend's clocks, sleeps, window timers and
// pumping. The queue is the platform's own.
#include "ui_internal.h"

#include "manual_clock_impl.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace ui {

namespace {

// ---- clocks -------------------------------------------------------------------------

// Paint messages and messages other threads send: input waits in the
// queue, posted messages too, until the handler that sleeps returns, as with
// the platform's own Sleep, but the windows stay painted and answer what
// other programs ask with SendMessage (a hit test, a window's text) at once,
// not only after the sleep.
void PaintFor(::DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    // PeekMessage delivers the messages sent to the thread first.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_PAINT | QS_SENDMESSAGE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

class RealClockImpl : public Clock {
 public:
  int64_t NowMs() const override { return static_cast<int64_t>(GetTickCount64()); }
  void Sleep(uint32_t ms) override { PaintFor(ms); }
  TimerId StartTimer(uint32_t ms, std::function<void()> fire) override {
    std::lock_guard<std::mutex> lock(mu_);
    const UINT_PTR id = ::SetTimer(nullptr, 0, ms, &RealClockImpl::Fire);
    fires_[id] = std::move(fire);
    return id;
  }
  void StopTimer(TimerId id) override {
    ::KillTimer(nullptr, static_cast<UINT_PTR>(id));
    std::lock_guard<std::mutex> lock(mu_);
    fires_.erase(static_cast<UINT_PTR>(id));
  }

 private:
  static void CALLBACK Fire(HWND, UINT, UINT_PTR id, ::DWORD) {
    std::function<void()> fire;
    {
      RealClockImpl& self = static_cast<RealClockImpl&>(RealClock());
      std::lock_guard<std::mutex> lock(self.mu_);
      auto it = self.fires_.find(id);
      if (it == self.fires_.end()) return;
      fire = it->second;
    }
    fire();
  }
  std::mutex mu_;
  std::map<UINT_PTR, std::function<void()>> fires_;
};

std::atomic<Clock*> g_clock{nullptr};

// Timers of windows on the replaceable clock (tests): (window, id) -> the
// clock's timer.
struct ManualWindowTimer {
  Clock* clock;
  Clock::TimerId clockId;
  UINT ms;
};
std::map<std::pair<HWND, UINT_PTR>, ManualWindowTimer>& ManualTimers() {
  static std::map<std::pair<HWND, UINT_PTR>, ManualWindowTimer> timers;
  return timers;
}
std::map<std::pair<HWND, UINT_PTR>, UINT>& RealTimers() {
  static std::map<std::pair<HWND, UINT_PTR>, UINT> timers;
  return timers;
}

}  // namespace

Clock& RealClock() {
  static RealClockImpl clock;
  return clock;
}

Clock& GetClock() {
  Clock* c = g_clock.load();
  return c != nullptr ? *c : RealClock();
}

// Running window timers go on on the new clock: each starts a new period
// there (a tick of the old clock that waits is dropped with its timer).
void SetClock(Clock* clock) {
  Clock& oldClock = GetClock();
  g_clock.store(clock);
  if (&oldClock == &GetClock()) return;
  std::vector<std::tuple<HWND, UINT_PTR, UINT>> running;
  for (const auto& [key, ms] : RealTimers()) running.emplace_back(key.first, key.second, ms);
  for (const auto& [key, t] : ManualTimers()) running.emplace_back(key.first, key.second, t.ms);
  for (const auto& [window, id, ms] : running) detail::StartWindowTimer(window, id, ms);
}

// ---- manual clock ---------------------------------------------------------------------

// Its time and timers are in window_common.cpp; Sleep and the end are the
// backend's.

void ManualClock::Sleep(uint32_t ms) {
  impl_->sleeps.push_back(ms);
  if (onSleep) onSleep(ms);
  Advance(ms);
}

// ---- window timers ----------------------------------------------------------------------

namespace detail {

UINT_PTR StartWindowTimer(HWND window, UINT_PTR id, UINT ms) {
  StopWindowTimer(window, id);
  Clock& clock = GetClock();
  if (&clock == &RealClock()) {
    RealTimers()[{window, id}] = ms;
    return ::SetTimer(window, id, ms, nullptr);
  }
  const Clock::TimerId clockId = clock.StartTimer(ms, [window, id] {
    // At most one tick waits, as with the platform's timers.
    MSG msg;
    if (!PeekMessageW(&msg, window, WM_TIMER, WM_TIMER, PM_NOREMOVE) || msg.wParam != id)
      ::PostMessageW(window, WM_TIMER, id, 0);
  });
  ManualTimers()[{window, id}] = ManualWindowTimer{&clock, clockId, ms};
  return id == 0 ? 1 : id;
}

bool StopWindowTimer(HWND window, UINT_PTR id) {
  bool stopped = false;
  if (RealTimers().erase({window, id}) != 0) {
    ::KillTimer(window, id);
    stopped = true;
  }
  auto it = ManualTimers().find({window, id});
  if (it != ManualTimers().end()) {
    it->second.clock->StopTimer(it->second.clockId);
    ManualTimers().erase(it);
    stopped = true;
  }
  return stopped;
}

void StopAllWindowTimers(HWND window) {
  std::vector<UINT_PTR> ids;
  for (const auto& [key, ms] : RealTimers())
    if (key.first == window) ids.push_back(key.second);
  for (const auto& [key, t] : ManualTimers())
    if (key.first == window) ids.push_back(key.second);
  for (UINT_PTR id : ids) StopWindowTimer(window, id);
}

bool IsWindowTimerRunning(HWND window, UINT_PTR id) {
  return RealTimers().count({window, id}) != 0 || ManualTimers().count({window, id}) != 0;
}

}  // namespace detail

// ---- pumping -------------------------------------------------------------------------------

namespace {
void DispatchOne(MSG& msg) {
  HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (top != nullptr &&
      (SheetCurrentPage(top) != nullptr ? SheetIsDialogMessage(top, &msg) : IsDialogMessageW(top, &msg)))
    return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}
}  // namespace

void PumpMessages() {
  MSG msg;
  for (int round = 0; round < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++round) DispatchOne(msg);
}

bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
  for (;;) {
    PumpMessages();
    if (done()) return true;
    if (GetTickCount64() >= end) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

}  // namespace ui
