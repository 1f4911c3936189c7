// messages.cpp - the null backend's side of the message queue
// (common/message_queue.h keeps the queue, the window timers and the
// current clock): there is no event loop, so what waits is handled when the
// program pumps (PumpMessages, PumpMessagesUntil, a modal run), each round
// as an event loop's: the round a post asked for, the input, then what
// waits; the real clock's timers come due there too.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "ui_internal.h"

namespace ui {

namespace {

std::thread::id g_uiThread;
// A round of the queue was asked for (RequestQueueDispatch): the next pump
// runs it first, as an event loop runs the queued call that wakes it.
std::atomic<bool> g_woken{false};
std::once_flag g_uiThreadOnce;

class RealClockImpl : public Clock {
 public:
  int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void Sleep(uint32_t ms) override {
    if (!detail::IsUiThread()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return;
    }
    // Posted messages wait until the handler that sleeps returns.
    detail::HoldMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    detail::ReleaseMessages();
  }

  // A timer comes due a whole period after it was set or after its last
  // tick, never before; the tick is queued when the program pumps next.
  TimerId StartTimer(uint32_t ms, std::function<void()> fire) override {
    const TimerId id = next_++;
    const auto period = std::chrono::milliseconds(ms);
    timers_[id] = Timer{period, std::chrono::steady_clock::now() + period, std::move(fire)};
    return id;
  }

  void StopTimer(TimerId id) override { timers_.erase(id); }

  void FireDue() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<TimerId> due;
    for (const auto& [id, t] : timers_)
      if (t.deadline <= now) due.push_back(id);
    for (TimerId id : due) {
      auto it = timers_.find(id);
      if (it == timers_.end()) continue;  // stopped by a tick before
      it->second.deadline = now + it->second.period;
      auto fire = it->second.fire;
      fire();  // queues the tick only
    }
  }

 private:
  struct Timer {
    std::chrono::steady_clock::duration period;
    std::chrono::steady_clock::time_point deadline;
    std::function<void()> fire;
  };
  TimerId next_ = 1;
  std::map<TimerId, Timer> timers_;
};

RealClockImpl& TheRealClock() {
  static RealClockImpl clock;
  return clock;
}

// One round of what an event loop would do: the real clock's due timers,
// the user input that waits, then the messages that wait. Returns whether
// anything may be left to do.
bool PumpRound() {
  detail::FireDueRealTimers();
  // The rounds that posts asked for, also those that the handlers of a
  // round ask for, as an event loop runs queued calls posted meanwhile (at
  // most a bounded number, so a thread that keeps posting cannot keep the
  // pump here).
  for (int i = 0; i < 64 && g_woken.exchange(false); ++i) detail::RunWokenDispatch();
  detail::DeliverPendingInput();
  const bool handled = detail::DispatchQueuedOnce();
  if (detail::MessagesHeld()) return false;
  return handled || !detail::QueueEmpty();
}

}  // namespace

Clock& RealClock() { return TheRealClock(); }

namespace detail {

bool RequestQueueDispatch() {
  g_woken.store(true);
  return true;
}

bool IsUiThread() {
  std::call_once(g_uiThreadOnce, [] { g_uiThread = std::this_thread::get_id(); });
  return std::this_thread::get_id() == g_uiThread;
}

void FireDueRealTimers() { TheRealClock().FireDue(); }

}  // namespace detail

void PumpMessages() {
  for (int round = 0; round < 100000; ++round) {
    if (!PumpRound()) return;
  }
}

bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    const bool more = PumpRound();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return done();
    if (!more) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace ui
