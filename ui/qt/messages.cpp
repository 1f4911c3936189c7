// messages.cpp - the process's queue of posted messages, window timers and
// the clocks behind Sleep and the timers.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "manual_clock_impl.h"
#include "hooks_internal.h"
#include "ui_internal.h"

namespace ui {

// CWnd delivers queued messages through this friend-less hook.
namespace detail {
void DeliverQueuedMessage(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam);
}

namespace {

struct QueuedMessage {
  uint64_t window;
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

// User-interface thread only.
std::unordered_map<uint64_t, CWnd*>& Windows() {
  static std::unordered_map<uint64_t, CWnd*> windows;
  return windows;
}
int g_holdDepth = 0;
bool g_wakeAfterHold = false;
std::atomic<uint64_t> g_nextHandle{0x10000};

void DispatchQueued();

// Asks the user-interface thread to run the queue (any thread).
void Wake(Queue& q) {
  // Called with q.mu held.
  if (q.wakePending) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  q.wakePending = true;
  QMetaObject::invokeMethod(
      app,
      [] {
        {
          Queue& q = TheQueue();
          std::lock_guard<std::mutex> lock(q.mu);
          q.wakePending = false;
        }
        DispatchQueued();
      },
      Qt::QueuedConnection);
}

// Input from the platform reaches a top-level window first; before it is
// delivered there, the posted messages that wait are handled, so that input
// never overtakes a message posted before it (see DispatchPostedBeforeInput).
class InputOrderFilter : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (!receiver->isWindowType() || !IsUserInput(event->type())) return false;
    QPointer<QObject> alive(receiver);
    detail::DispatchPostedBeforeInput();
    return alive.isNull();  // a handler destroyed the window: the input has no receiver left
  }

 private:
  static bool IsUserInput(QEvent::Type type) {
    switch (type) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd: return true;
      default: return false;
    }
  }
};

bool IsUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// Handles the messages that wait when it is called: the posted ones oldest
// first, then (with withTimers, and only when no posted message waits) the
// timers that are due; at most limit posted messages. What the handlers
// post, or other threads post meanwhile, waits for the next round, which the
// event loop runs after the input and painting that came in between, as the
// platform's message loop interleaves them: a thread that keeps posting can
// slow the user-interface thread but never keep it here. Returns whether any
// message was handled.
bool DispatchQueuedOnce(bool withTimers = true, size_t limit = SIZE_MAX) {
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
        m = {q.dueTimers.front().first, WM_TIMER, q.dueTimers.front().second, 0};
        q.dueTimers.pop_front();
        --timersDue;
      } else {
        break;
      }
    }
    any = true;
    auto it = Windows().find(m.window);
    if (it == Windows().end()) continue;  // the window is gone
    if (m.message == WM_TIMER && !detail::IsWindowTimerRunning(m.window, m.wParam)) continue;
    detail::DeliverQueuedMessage(it->second, m.message, m.wParam, m.lParam);
  }
  return any;
}

void DispatchQueued() { DispatchQueuedOnce(); }

bool QueueEmpty() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  return q.messages.empty() && q.dueTimers.empty();
}

// ---- clocks --------------------------------------------------------------------------

class RealClockImpl : public Clock {
 public:
  int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void Sleep(uint32_t ms) override {
    if (!IsUiThread()) {
      QThread::msleep(ms);
      return;
    }
    // Paint and other non-input events go on; input waits in the platform's
    // queue and posted messages in ours until the handler returns.
    detail::HoldMessages();
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
      qint64 left = static_cast<qint64>(ms) - elapsed.elapsed();
      if (left <= 0) break;
      QEventLoop loop;
      QTimer::singleShot(static_cast<int>(left), &loop, &QEventLoop::quit);
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    detail::ReleaseMessages();
  }

  // A window timer comes due a whole period after it was set, or after its
  // last tick, on the steady clock, never before: the toolkit's timer is a
  // precise one, and one that wakes early anyway (the toolkit rounds to
  // milliseconds and may use a coarser clock) is armed again for what is
  // left.
  TimerId StartTimer(uint32_t ms, std::function<void()> fire) override {
    TimerId id = next_++;
    auto t = std::make_unique<Timer>();
    t->period = std::chrono::milliseconds(std::min<uint32_t>(ms, INT32_MAX));
    t->fire = std::move(fire);
    t->qt.setSingleShot(true);
    t->qt.setTimerType(Qt::PreciseTimer);
    Timer* raw = t.get();
    QObject::connect(&raw->qt, &QTimer::timeout, &raw->qt, [raw] { raw->Woken(); });
    raw->Arm(std::chrono::steady_clock::now() + raw->period);
    timers_[id] = std::move(t);
    return id;
  }

  void StopTimer(TimerId id) override { timers_.erase(id); }

 private:
  struct Timer {
    QTimer qt;
    std::chrono::steady_clock::duration period{};
    std::chrono::steady_clock::time_point deadline;
    std::function<void()> fire;

    void Arm(std::chrono::steady_clock::time_point when) {
      deadline = when;
      const auto left = deadline - std::chrono::steady_clock::now();
      // Whole milliseconds, rounded up.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(left, left.zero()));
      qt.start(static_cast<int>(std::min<int64_t>(ms.count(), INT32_MAX)));
    }
    void Woken() {
      const auto now = std::chrono::steady_clock::now();
      if (now < deadline) {
        Arm(deadline);  // early: wait for the rest
        return;
      }
      // The next period counts from this tick, so a tick is never closer
      // than a period to the one before it.
      Arm(now + period);
      fire();  // queues the tick only
    }
  };
  TimerId next_ = 1;
  std::map<TimerId, std::unique_ptr<Timer>> timers_;
};

std::atomic<Clock*> g_clock{nullptr};

// ---- window timers ------------------------------------------------------------------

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

Clock& RealClock() {
  static RealClockImpl clock;
  return clock;
}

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

// ---- manual clock -------------------------------------------------------------------

// Its time and timers are in window_common.cpp; Sleep and the end are the
// backend's.

ManualClock::~ManualClock() {
  if (g_clock.load() == this) SetClock(nullptr);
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

// ---- pumping --------------------------------------------------------------------------

namespace {

// One round of what the event loop does: the toolkit's events, then the
// messages that wait. Returns whether anything may be left to do.
bool PumpRound() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  bool handled = DispatchQueuedOnce();
  if (g_holdDepth > 0) return false;
  return handled || !QueueEmpty();
}

}  // namespace

void PumpMessages() {
  for (int round = 0; round < 100000; ++round) {
    if (!PumpRound()) return;
  }
}

bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  for (;;) {
    // done() is asked after every round, so a thread that keeps posting
    // does not hold the wait past its condition or its time.
    const bool more = PumpRound();
    if (done()) return true;
    if (elapsed.elapsed() >= timeoutMs) return done();
    if (more) continue;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

namespace detail {

bool QueueMessage(uint64_t window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == 0) return false;
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  // The platform's queue refuses a post while 10000 wait: a thread that
  // posts faster than the window handles them gets false, not memory.
  if (q.messages.size() >= kPostedMessageLimit) return false;
  q.messages.push_back({window, message, wParam, lParam, q.nextSeq++});
  Wake(q);
  return true;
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

void EnsureInputOrder() {
  static QPointer<QCoreApplication> installedOn;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || installedOn == app) return;
  installedOn = app;
  auto* filter = new InputOrderFilter;
  filter->setParent(app);  // goes with the application object
  app->installEventFilter(filter);
}

uint64_t NewWindowHandle() { return g_nextHandle.fetch_add(1); }

void RegisterWindowHandle(uint64_t handle, CWnd* window) { Windows()[handle] = window; }

void UnregisterWindowHandle(uint64_t handle) {
  Windows().erase(handle);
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
