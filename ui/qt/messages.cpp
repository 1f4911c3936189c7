// messages.cpp - the Qt side of the message queue (common/message_queue.h
// keeps the queue, the window timers and the current clock): waking the
// user-interface thread with a queued call, handling the posted messages
// before input, the real clock over precise QTimers, Sleep, pumping.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "message_queue.h"
#include "ui_internal.h"

namespace ui {

namespace detail {

bool RequestQueueDispatch() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  QMetaObject::invokeMethod(
      app, [] { RunWokenDispatch(); }, Qt::QueuedConnection);
  return true;
}

}  // namespace detail

namespace {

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

// ---- the real clock ---------------------------------------------------------------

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

}  // namespace

Clock& RealClock() {
  static RealClockImpl clock;
  return clock;
}

// ---- pumping --------------------------------------------------------------------------

namespace {

// One round of what the event loop does: the toolkit's events, then the
// messages that wait. Returns whether anything may be left to do.
bool PumpRound() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  bool handled = detail::DispatchQueuedOnce();
  if (detail::MessagesHeld()) return false;
  return handled || !detail::QueueEmpty();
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

void EnsureInputOrder() {
  static QPointer<QCoreApplication> installedOn;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || installedOn == app) return;
  installedOn = app;
  auto* filter = new InputOrderFilter;
  filter->setParent(app);  // goes with the application object
  app->installEventFilter(filter);
}

}  // namespace detail

}  // namespace ui
