// sync_win32.h - the library's threads, one-shot timers and re-entrant lock
// on Windows: a thread of the C run time (_beginthreadex), an auto-reset
// (synchronising) waitable timer and a critical section. Included by sync.h only; the classes
// have the same interface as the portable ones there.
#ifndef ADDP_PLATFORM_SYNC_WIN32_H
#define ADDP_PLATFORM_SYNC_WIN32_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <process.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>

namespace addp::platform {

// Waits and due times of the system are counted in milliseconds and in
// 100 ns units.
inline DWORD ToWaitMs(TimerClock::Clock::duration d) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  if (ms <= 0) return 0;
  return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

// A re-entrant lock (a critical section), usable with std::unique_lock.
class RecursiveLock {
 public:
  RecursiveLock() { InitializeCriticalSection(&section_); }
  ~RecursiveLock() { DeleteCriticalSection(&section_); }
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;
  void lock() { EnterCriticalSection(&section_); }
  bool try_lock() { return TryEnterCriticalSection(&section_) != 0; }
  void unlock() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

// The identity of a thread; ThreadId{} (0) is none: no thread has it.
using ThreadId = DWORD;
inline ThreadId CurrentThreadId() { return GetCurrentThreadId(); }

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
    std::lock_guard guard(lock_);
    // The function travels with the thread, which may outlive this object
    // once it has detached itself.
    auto* start = new (std::nothrow) StartBlock{std::move(body)};
    if (start == nullptr) return false;
    const uintptr_t h = _beginthreadex(nullptr, 0, &Thread::Entry, start, 0, nullptr);
    if (h == 0) {
      delete start;
      return false;
    }
    handle_ = reinterpret_cast<HANDLE>(h);
    return true;
  }
  // Waits without limit for the thread to end and releases it.
  void Join() {
    HANDLE ending;
    {
      std::lock_guard guard(lock_);
      ending = handle_;
      handle_ = nullptr;
    }
    if (ending != nullptr) {
      WaitForSingleObject(ending, INFINITE);
      CloseHandle(ending);
    }
  }
  // Called by the thread itself: nobody will join it; it runs on alone and
  // the Thread may be destroyed while it does. Waits until Start has stored
  // the thread.
  void Detach() {
    std::lock_guard guard(lock_);
    if (handle_ != nullptr) {
      CloseHandle(handle_);
      handle_ = nullptr;
    }
  }

 private:
  struct StartBlock {
    std::function<void()> body;
  };
  static unsigned __stdcall Entry(void* param) {
    std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(param));
    const std::function<void()> body = std::move(start->body);
    start.reset();
    body();
    return 0;
  }

  RecursiveLock lock_;  // guards handle_ between its creator and itself
  HANDLE handle_ = nullptr;
};

// An auto-reset one-shot timer on the TimerClock: armed with a relative due
// time, it fires once when the time has come; a wait that sees it fired
// resets it. Re-arming moves the due time; cancelling disarms it and drops a
// fire that nobody has waited for.
class OneShotTimer {
 public:
  OneShotTimer() : timer_(CreateWaitableTimerW(nullptr, FALSE, nullptr)) {}
  ~OneShotTimer() {
    if (timer_ != nullptr) CloseHandle(timer_);
  }
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

  bool ok() const { return timer_ != nullptr; }

  void ArmRelative(uint32_t ms) {
    if (timer_ == nullptr) return;
    using Ticks = std::chrono::duration<long long, std::ratio<1, 10000000>>;  // 100 ns
    LARGE_INTEGER due;
    // A negative due time is relative to now; at least one tick.
    due.QuadPart = -std::max<long long>(1, std::chrono::ceil<Ticks>(TimerClock::Real(ms)).count());
    SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
  }
  void Cancel() {
    if (timer_ == nullptr) return;
    CancelWaitableTimer(timer_);
    // Cancelling leaves a timer that already fired signalled: take it.
    WaitForSingleObject(timer_, 0);
  }
  // Waits until the timer fires or `timeoutMs` (timer milliseconds) have
  // passed. True when it fired.
  bool WaitFired(uint32_t timeoutMs) {
    if (timer_ == nullptr) {
      Sleep(ToWaitMs(TimerClock::Real(timeoutMs)));
      return false;
    }
    return WaitForSingleObject(timer_, ToWaitMs(TimerClock::Real(timeoutMs))) == WAIT_OBJECT_0;
  }

 private:
  HANDLE timer_;
};

}  // namespace addp::platform

#endif  // ADDP_PLATFORM_SYNC_WIN32_H
