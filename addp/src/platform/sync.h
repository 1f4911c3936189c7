// sync.h - threads, one-shot timers and the re-entrant lock of the ADDP
// library. Elsewhere than on Windows they are built on the C++ library; on
// Windows sync_win32.h gives the same classes on the system's own thread,
// waitable-timer and critical-section objects.
#ifndef ADDP_PLATFORM_SYNC_H
#define ADDP_PLATFORM_SYNC_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace addp::platform {

// The clock of the library's long timers (the search timer and the total
// time of a synchronous search). Tests make it run faster by a divisor, so
// that a 5 s idle time or a 60 s total time can be checked without waiting
// for it; the short socket waits (200 ms) always run on real time.
class TimerClock {
 public:
  using Clock = std::chrono::steady_clock;
  // Real duration of `ms` timer milliseconds.
  static Clock::duration Real(uint32_t ms) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(uint64_t{ms} * 1000u)) /
           divisor_.load(std::memory_order_relaxed);
  }
  // Makes timers run `divisor` times faster (1: real time).
  static void SetDivisorForTesting(uint32_t divisor) {
    divisor_.store(divisor ? divisor : 1, std::memory_order_relaxed);
  }
  static uint32_t Divisor() { return divisor_.load(std::memory_order_relaxed); }

 private:
  static inline std::atomic<uint32_t> divisor_{1};
};

#if defined(_WIN32)
}  // namespace addp::platform
#include "platform/sync_win32.h"
namespace addp::platform {
#else

using RecursiveLock = std::recursive_mutex;

// The identity of a thread; ThreadId{} is none.
using ThreadId = std::thread::id;
inline ThreadId CurrentThreadId() { return std::this_thread::get_id(); }

// A thread that runs one function. Start fails (false) when the system
// cannot create a thread.
class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { Join(); }

  bool Start(std::function<void()> body) {
    Join();
    std::lock_guard guard(mutex_);
    if (failStarts_.load(std::memory_order_relaxed)) return false;
    try {
      // The body alone travels with the thread, which may outlive this
      // object once it has detached itself.
      thread_ = std::thread(std::move(body));
      return true;
    } catch (...) {
      return false;
    }
  }
  // Waits without limit for the thread to end and releases it.
  void Join() {
    std::thread ending;
    {
      std::lock_guard guard(mutex_);
      ending = std::move(thread_);
    }
    if (ending.joinable()) ending.join();
  }
  // Called by the thread itself: nobody will join it; it runs on alone and
  // the Thread may be destroyed while it does. Waits until Start has stored
  // the thread.
  void Detach() {
    std::lock_guard guard(mutex_);
    if (thread_.joinable()) thread_.detach();
  }
  // Makes every Start fail, as when the system has no thread to give (a
  // limit that root is exempt from, so tests cannot rely on it).
  static void FailStartsForTesting(bool fail) { failStarts_.store(fail, std::memory_order_relaxed); }

 private:
  static inline std::atomic<bool> failStarts_{false};
  std::mutex mutex_;  // guards thread_ between its creator and itself
  std::thread thread_;
};

// An auto-reset one-shot timer on the TimerClock: armed with a relative due
// time, it fires once when the time has come; a wait that sees it fired
// resets it. Re-arming moves the due time; cancelling disarms it and drops a
// fire that nobody has waited for.
class OneShotTimer {
 public:
  using Clock = TimerClock::Clock;

  // Whether the timer could be made (always, here).
  bool ok() const { return true; }

  void ArmRelative(uint32_t ms) {
    {
      std::lock_guard lock(mutex_);
      armed_ = true;
      fired_ = false;
      due_ = Clock::now() + TimerClock::Real(ms);
    }
    cv_.notify_all();
  }
  void Cancel() {
    {
      std::lock_guard lock(mutex_);
      armed_ = false;
      fired_ = false;
    }
    cv_.notify_all();
  }
  // Waits until the timer fires or `timeoutMs` (timer milliseconds) have
  // passed. True when it fired.
  bool WaitFired(uint32_t timeoutMs) {
    const Clock::time_point limit = Clock::now() + TimerClock::Real(timeoutMs);
    std::unique_lock lock(mutex_);
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (armed_ && now >= due_) {
        armed_ = false;
        fired_ = true;
      }
      if (fired_) {
        fired_ = false;
        return true;
      }
      if (now >= limit) return false;
      cv_.wait_until(lock, armed_ && due_ < limit ? due_ : limit);
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool armed_ = false;
  bool fired_ = false;
  Clock::time_point due_{};
};

#endif  // !_WIN32

}  // namespace addp::platform

#endif  // ADDP_PLATFORM_SYNC_H
