// message_queue.cpp - the process's queue of posted messages, the window
// timers and the current clock, for the backends without a platform queue
// (message_queue.h). Standard C++ only; the backend wakes the
// user-interface thread and delivers the messages.
#include "message_queue.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "manual_clock_impl.h"
#include "ui_test.h"

namespace ui {

namespace {

// The window a poster's messages go to: set while the window's handle is
// registered, null from the moment it is unregistered. Shared by the poster
// and the messages it queued, so that they reach the window without a
// lookup of the handle and a message that waited past the window's end
// finds null. The other threads only copy the pointer to it; `window` is
// read and written on the user-interface thread only.
struct WindowLink {
  explicit WindowLink(CWnd* w) : window(w) {}
  CWnd* window;
};

struct QueuedMessage {
  uint64_t window;                   // the handle
  std::shared_ptr<WindowLink> link;  // set for a poster's message: the window itself
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  uint64_t seq = 0;  // posting order, for handling only what waited when a dispatch began
};

// Posted messages wait in posting order. A window timer that comes due only
// marks itself due; its WM_TIMER is made when no posted message waits, as
// the platform makes timer messages only when the queue is otherwise empty.
// Setting the timer again or killing it clears the mark, so a tick that fell
// due before is never delivered afterwards.
struct Queue {
  std::mutex mu;
  std::deque<QueuedMessage> messages;
  std::deque<std::pair<uint64_t, UINT_PTR>> dueTimers;  // in the order they came due, each once
  uint64_t nextSeq = 0;
  bool wakePending = false;
};

constexpr size_t kPostedMessageLimit = 10000;

Queue& TheQueue() {
  static Queue* q = new Queue;  // lives for the whole process (posts may come late from other threads)
  return *q;
}

// The registered windows by handle, for what is posted by handle
// (CWnd::PostMessage, timers). User-interface thread only.
std::unordered_map<uint64_t, std::shared_ptr<WindowLink>>& Windows() {
  static std::unordered_map<uint64_t, std::shared_ptr<WindowLink>> windows;
  return windows;
}
int g_holdDepth = 0;
bool g_wakeAfterHold = false;
std::atomic<uint64_t> g_nextHandle{0x10000};

// Asks the user-interface thread to run the queue; called with q.mu held.
void Wake(Queue& q) {
  if (q.wakePending) return;
  if (detail::RequestQueueDispatch()) q.wakePending = true;
}

// ---- the current clock and the window timers ----------------------------------------

std::atomic<Clock*> g_clock{nullptr};

struct WindowTimer {
  UINT ms = 0;
  Clock* clock = nullptr;
  Clock::TimerId clockId = 0;
};
std::map<std::pair<uint64_t, UINT_PTR>, WindowTimer>& WindowTimers() {
  static std::map<std::pair<uint64_t, UINT_PTR>, WindowTimer> timers;
  return timers;
}

Clock::TimerId StartOn(Clock& clock, uint64_t window, UINT_PTR id, UINT ms) {
  return clock.StartTimer(ms, [window, id] { detail::QueueTimerMessage(window, id); });
}

}  // namespace

Clock& GetClock() {
  Clock* c = g_clock.load();
  return c != nullptr ? *c : RealClock();
}

void SetClock(Clock* clock) {
  Clock& oldClock = GetClock();
  g_clock.store(clock);
  Clock& newClock = GetClock();
  if (&oldClock == &newClock) return;
  for (auto& [key, t] : WindowTimers()) {
    t.clock->StopTimer(t.clockId);
    t.clock = &newClock;
    t.clockId = StartOn(newClock, key.first, key.second, t.ms);
  }
}

void ManualClock::Sleep(uint32_t ms) {
  // As with the real clock, posted and timer messages wait for the handler
  // that sleeps, even if onSleep pumps.
  detail::HoldMessages();
  impl_->sleeps.push_back(ms);
  if (onSleep) onSleep(ms);
  Advance(ms);
  detail::ReleaseMessages();
}

namespace detail {

bool DispatchQueuedOnce(bool withTimers, size_t limit) {
  Queue& q = TheQueue();
  uint64_t endSeq;
  size_t timersDue;
  {
    std::lock_guard<std::mutex> lock(q.mu);
    endSeq = q.nextSeq;
    timersDue = q.dueTimers.size();
  }
  bool any = false;
  size_t handled = 0;
  for (;;) {
    if (g_holdDepth > 0) {
      g_wakeAfterHold = true;
      return any;
    }
    QueuedMessage m;
    {
      std::lock_guard<std::mutex> lock(q.mu);
      if (!q.messages.empty()) {
        // A posted message that came after the start waits, and so do the
        // timers behind it.
        if (q.messages.front().seq >= endSeq || handled >= limit) break;
        m = q.messages.front();
        q.messages.pop_front();
        ++handled;
      } else if (withTimers && timersDue > 0 && !q.dueTimers.empty()) {
        m = {q.dueTimers.front().first, nullptr, WM_TIMER, q.dueTimers.front().second, 0};
        q.dueTimers.pop_front();
        --timersDue;
      } else {
        break;
      }
    }
    any = true;
    CWnd* window = nullptr;
    if (m.link != nullptr) {
      window = m.link->window;
    } else {
      auto it = Windows().find(m.window);
      if (it != Windows().end()) window = it->second->window;
    }
    if (window == nullptr) continue;  // the window is gone
    if (m.message == WM_TIMER && !IsWindowTimerRunning(m.window, m.wParam)) continue;
    DeliverQueuedMessage(window, m.message, m.wParam, m.lParam);
  }
  return any;
}

void RunWokenDispatch() {
  {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mu);
    q.wakePending = false;
  }
  DispatchQueuedOnce();
}

bool QueueEmpty() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  return q.messages.empty() && q.dueTimers.empty();
}

namespace {

bool Enqueue(uint64_t window, std::shared_ptr<WindowLink> link, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == 0) return false;
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  // The platform's queue refuses a post while 10000 wait: a thread that
  // posts faster than the window handles them gets false, not memory.
  if (q.messages.size() >= kPostedMessageLimit) return false;
  q.messages.push_back({window, std::move(link), message, wParam, lParam, q.nextSeq++});
  Wake(q);
  return true;
}

}  // namespace

bool QueueMessage(uint64_t window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Enqueue(window, nullptr, message, wParam, lParam);
}

void QueueTimerMessage(uint64_t window, UINT_PTR id) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  const auto key = std::make_pair(window, id);
  if (std::find(q.dueTimers.begin(), q.dueTimers.end(), key) != q.dueTimers.end()) return;
  q.dueTimers.push_back(key);
  Wake(q);
}

void DropTimerMessage(uint64_t window, UINT_PTR id) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  const auto it = std::find(q.dueTimers.begin(), q.dueTimers.end(), std::make_pair(window, id));
  if (it != q.dueTimers.end()) q.dueTimers.erase(it);
}

bool DispatchPostedBeforeInput() {
  if (g_holdDepth > 0) return false;
  // What was posted before the input; what those handlers post comes after
  // it, in the order the queue keeps.
  size_t waiting;
  {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mu);
    waiting = q.messages.size();
  }
  return waiting > 0 && DispatchQueuedOnce(false, waiting);
}

uint64_t NewWindowHandle() { return g_nextHandle.fetch_add(1); }

std::shared_ptr<MessagePoster> RegisterWindowHandle(uint64_t handle, CWnd* window) {
  auto link = std::make_shared<WindowLink>(window);
  Windows()[handle] = link;
  return std::make_shared<MessagePoster>([handle, link](UINT message, WPARAM wParam, LPARAM lParam) {
    return Enqueue(handle, link, message, wParam, lParam);
  });
}

void UnregisterWindowHandle(uint64_t handle) {
  auto it = Windows().find(handle);
  if (it != Windows().end()) {
    it->second->window = nullptr;  // what the poster queued finds the window gone
    Windows().erase(it);
  }
  StopAllWindowTimers(handle);
}

UINT_PTR StartWindowTimer(uint64_t window, UINT_PTR id, UINT ms) {
  auto& timers = WindowTimers();
  auto key = std::make_pair(window, id);
  auto it = timers.find(key);
  if (it != timers.end()) {
    it->second.clock->StopTimer(it->second.clockId);
    timers.erase(it);
  }
  // A new period starts: a tick of the old one that is still due is gone.
  DropTimerMessage(window, id);
  Clock& clock = GetClock();
  WindowTimer t;
  t.ms = ms;
  t.clock = &clock;
  t.clockId = StartOn(clock, window, id, ms);
  timers[key] = t;
  return id == 0 ? 1 : id;
}

bool StopWindowTimer(uint64_t window, UINT_PTR id) {
  auto& timers = WindowTimers();
  auto it = timers.find({window, id});
  if (it == timers.end()) return false;
  it->second.clock->StopTimer(it->second.clockId);
  timers.erase(it);
  DropTimerMessage(window, id);
  return true;
}

void StopAllWindowTimers(uint64_t window) {
  auto& timers = WindowTimers();
  auto it = timers.lower_bound({window, 0});
  while (it != timers.end() && it->first.first == window) {
    it->second.clock->StopTimer(it->second.clockId);
    DropTimerMessage(window, it->first.second);
    it = timers.erase(it);
  }
}

bool IsWindowTimerRunning(uint64_t window, UINT_PTR id) { return WindowTimers().count({window, id}) != 0; }

void HoldMessages() { ++g_holdDepth; }

bool MessagesHeld() { return g_holdDepth > 0; }

void ReleaseMessages() {
  if (--g_holdDepth > 0) return;
  g_holdDepth = 0;
  if (!g_wakeAfterHold && QueueEmpty()) return;
  g_wakeAfterHold = false;
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  if (!q.messages.empty() || !q.dueTimers.empty()) {
    // Handled when control is back in an event loop, i.e. after the
    // handler that slept has returned.
    q.wakePending = false;
    Wake(q);
  }
}

}  // namespace detail

}  // namespace ui
