// Posted messages, the hold during Sleep, timers on both clocks, and the
// windows' posters.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qt_ui.h"
#include "ui_test.h"

namespace {

using ui::LPARAM;
using ui::LRESULT;
using ui::UINT;
using ui::UINT_PTR;
using ui::WM_APP;
using ui::WPARAM;

class PaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// A window with a widget of its own that logs what it handles.
class TestWnd : public ui::CWnd {
 public:
  TestWnd() {
    widget_ = new PaintCounter;
    widget_->resize(50, 50);
    ui::qt::Attach(*this, widget_, 0);
  }
  ~TestWnd() override {
    Detach();
    delete widget_;
  }
  void Map(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) { OnMessage(message, std::move(handler)); }
  void Destroy() {
    Detach();
    delete widget_;
    widget_ = nullptr;
  }
  // The widget goes under the window, as a dialog's widgets go with it.
  void LoseWidget() {
    delete widget_;
    widget_ = nullptr;
  }
  PaintCounter* Widget() { return widget_; }

  std::vector<std::string> log;
  std::vector<UINT_PTR> timers;
  std::vector<std::chrono::steady_clock::time_point> timerTimes;  // when each OnTimer ran

 protected:
  void OnTimer(UINT_PTR id) override {
    timers.push_back(id);
    timerTimes.push_back(std::chrono::steady_clock::now());
  }

 private:
  PaintCounter* widget_;
};

class ClockScope {
 public:
  ClockScope() { ui::SetClock(&clock); }
  ~ClockScope() { ui::SetClock(nullptr); }
  ui::ManualClock clock;
};

TEST(PostedMessages, HandledAfterTheCurrentHandlerInPostingOrder) {
  TestWnd w;
  w.Map(WM_APP + 1, [&](WPARAM, LPARAM) {
    w.log.push_back("1");
    w.PostMessage(WM_APP + 2);
    w.PostMessage(WM_APP + 3, 7, -9);
    w.log.push_back("1 end");
    return 0;
  });
  w.Map(WM_APP + 2, [&](WPARAM, LPARAM) {
    w.log.push_back("2");
    return 0;
  });
  w.Map(WM_APP + 3, [&](WPARAM wp, LPARAM lp) {
    w.log.push_back("3:" + std::to_string(wp) + ":" + std::to_string(lp));
    return 0;
  });
  EXPECT_TRUE(w.PostMessage(WM_APP + 1));
  EXPECT_TRUE(w.log.empty());
  ui::PumpMessages();
  EXPECT_EQ(w.log, (std::vector<std::string>{"1", "1 end", "2", "3:7:-9"}));
}

// Input that waits behind a posted message is handled after it. A click
// posts a request that disables the button (as a wizard page posts "no
// buttons" when it is entered); a second click that reached the window
// before the request was handled must find the button disabled. What the
// request's handler posts in turn comes after the input.
TEST(PostedMessages, InputWaitingBehindAPostedMessageIsHandledAfterIt) {
  struct Case {
    const char* name;
    bool keyboard;
  };
  for (const Case& c : {Case{"two clicks", false}, Case{"click, then space", true}}) {
    SCOPED_TRACE(c.name);
    TestWnd w;
    auto* button = new QPushButton(QStringLiteral("Next"), w.Widget());
    button->setGeometry(5, 5, 40, 20);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
      ++clicks;
      w.log.push_back("click");
      w.PostMessage(WM_APP + 1);
    });
    w.Map(WM_APP + 1, [&](WPARAM, LPARAM) {
      w.log.push_back("disable");
      button->setEnabled(false);
      w.PostMessage(WM_APP + 2);
      return 0;
    });
    w.Map(WM_APP + 2, [&](WPARAM, LPARAM) {
      w.log.push_back("after");
      return 0;
    });
    w.Widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Widget()));
    QWindow* window = w.Widget()->windowHandle();
    ASSERT_NE(window, nullptr);
    button->setFocus();
    // Both inputs are in the platform's queue before the event loop runs (a
    // double click is read in one batch); they go to the window, as the
    // platform delivers them.
    const QPointF at = button->geometry().center();
    const auto mouse = [&](QEvent::Type type) {
      const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
      QCoreApplication::postEvent(window, new QMouseEvent(type, at, window->mapToGlobal(at), Qt::LeftButton, held, {}));
    };
    mouse(QEvent::MouseButtonPress);
    mouse(QEvent::MouseButtonRelease);
    if (c.keyboard) {
      QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" ")));
      QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" ")));
    } else {
      mouse(QEvent::MouseButtonPress);
      mouse(QEvent::MouseButtonRelease);
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(clicks, 1);
    ui::PumpMessages();
    EXPECT_EQ(w.log, (std::vector<std::string>{"click", "disable", "after"}));
  }
}

// A handler that posts its message again, as a search thread that keeps
// posting does, never holds the user-interface thread: each round of the
// event loop handles what waited when it began, then input and painting get
// their turn, as on the platform.
TEST(PostedMessages, AMessageThatPostsItselfAgainLeavesRoomForInputAndPainting) {
  TestWnd w;
  auto* button = new QPushButton(QStringLiteral("Stop"), w.Widget());
  button->setGeometry(5, 5, 40, 20);
  bool clicked = false;
  QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
  w.Widget()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Widget()));
  int rounds = 0;
  bool stop = false;
  w.Map(WM_APP + 1, [&](WPARAM, LPARAM) {
    ++rounds;
    if (!stop) w.PostMessage(WM_APP + 1);
    return 0;
  });
  w.PostMessage(WM_APP + 1);
  QWindow* window = w.Widget()->windowHandle();
  ASSERT_NE(window, nullptr);
  const QPointF at = button->geometry().center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QCoreApplication::postEvent(window, new QMouseEvent(type, at, window->mapToGlobal(at), Qt::LeftButton, held, {}));
  }
  const int paintsBefore = w.Widget()->paints;
  w.Widget()->update();
  // The toolkit's own event loop, as a modal dialog runs it; it ends when
  // the click and the paint came through, or after 10 s.
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (clicked && w.Widget()->paints > paintsBefore) loop.quit();
  });
  check.start(1);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  const int roundsMeanwhile = rounds;
  stop = true;
  ui::PumpMessages();
  EXPECT_TRUE(clicked) << "the click waited behind the posted messages";
  EXPECT_GT(w.Widget()->paints, paintsBefore) << "the window was not painted";
  EXPECT_GT(roundsMeanwhile, 0);
}

TEST(PostedMessages, SendMessageCallsTheHandlerNow) {
  TestWnd w;
  w.Map(WM_APP + 5, [](WPARAM wp, LPARAM) { return static_cast<LRESULT>(wp * 2); });
  EXPECT_EQ(w.SendMessage(WM_APP + 5, 21), 42);
  EXPECT_EQ(w.SendMessage(WM_APP + 6), 0);
}

TEST(PostedMessages, HeldWhileAHandlerSleepsThenHandledInOrder) {
  TestWnd w;
  w.Widget()->show();
  std::atomic<bool> threadPosted{false};
  int paintsDuringSleep = 0;
  size_t timersDuringSleep = 99;
  w.Map(WM_APP + 1, [&](WPARAM, LPARAM) {
    w.log.push_back("A");
    w.PostMessage(WM_APP + 2, 1);
    std::thread t([&, poster = w.GetMessagePoster()] {
      poster->Post(WM_APP + 2, 2, 0);
      threadPosted = true;
    });
    int before = w.Widget()->paints;
    w.Widget()->update();
    w.SetTimer(9, 10);  // a real 10 ms timer comes due during the sleep
    ui::Sleep(150);
    t.join();
    paintsDuringSleep = w.Widget()->paints - before;
    timersDuringSleep = w.timers.size();
    w.PostMessage(WM_APP + 2, 3);
    w.log.push_back("A end");
    return 0;
  });
  w.Map(WM_APP + 2, [&](WPARAM wp, LPARAM) {
    w.log.push_back("B" + std::to_string(wp));
    return 0;
  });
  w.PostMessage(WM_APP + 1);
  ui::PumpMessagesUntil([&] { return w.log.size() >= 5; }, 5000);
  w.KillTimer(9);
  EXPECT_TRUE(threadPosted);
  ASSERT_GE(w.log.size(), 5u);
  EXPECT_EQ(w.log[0], "A");
  EXPECT_EQ(w.log[1], "A end");
  EXPECT_EQ(std::vector<std::string>(w.log.begin() + 2, w.log.begin() + 5),
            (std::vector<std::string>{"B1", "B2", "B3"}));
  // The timer came due during the sleep; its message waited too.
  EXPECT_EQ(timersDuringSleep, 0u);
  EXPECT_GE(w.timers.size(), 1u);
  EXPECT_GT(paintsDuringSleep, 0) << "the window was not painted during the sleep";
}

TEST(Painting, RedrawWindowPaintsNowAndSetRedrawSuspends) {
  TestWnd w;
  w.Widget()->show();
  ui::PumpMessages();
  int before = w.Widget()->paints;
  w.RedrawWindow();  // no event loop in between
  EXPECT_EQ(w.Widget()->paints, before + 1);
  w.SetRedraw(false);
  w.Invalidate();
  w.RedrawWindow();
  ui::PumpMessages();
  EXPECT_EQ(w.Widget()->paints, before + 1);
  w.SetRedraw(true);
  w.RedrawWindow();
  EXPECT_GT(w.Widget()->paints, before + 1);
}

TEST(PostedMessages, DroppedForADestroyedWindow) {
  int handled = 0;
  auto w = std::make_unique<TestWnd>();
  w->Map(WM_APP + 1, [&](WPARAM, LPARAM) {
    ++handled;
    return 0;
  });
  void* hwnd = w->GetSafeHwnd();
  const std::shared_ptr<ui::MessagePoster> poster = w->GetMessagePoster();
  w->PostMessage(WM_APP + 1);
  poster->Post(WM_APP + 1);
  w->Destroy();
  EXPECT_FALSE(w->PostMessage(WM_APP + 1));
  EXPECT_FALSE(poster->Post(WM_APP + 1));
  TestWnd other;  // a new window never gets the old window's handle
  EXPECT_NE(other.GetSafeHwnd(), hwnd);
  other.Map(WM_APP + 1, [&](WPARAM, LPARAM) {
    handled += 100;
    return 0;
  });
  ui::PumpMessages();
  EXPECT_EQ(handled, 0);
}

TEST(PostedMessages, FromAnotherThreadInOrder) {
  TestWnd w;
  std::vector<WPARAM> got;
  w.Map(WM_APP + 2, [&](WPARAM wp, LPARAM) {
    got.push_back(wp);
    return 0;
  });
  constexpr int kCount = 2000;
  const std::shared_ptr<ui::MessagePoster> poster = w.GetMessagePoster();
  std::thread t([&] {
    for (int i = 0; i < kCount; ++i) {
      if (i % 2 == 0)
        w.PostMessage(WM_APP + 2, static_cast<WPARAM>(i));
      else
        poster->Post(WM_APP + 2, static_cast<WPARAM>(i), 0);
    }
  });
  EXPECT_TRUE(ui::PumpMessagesUntil([&] { return got.size() == kCount; }, 10000));
  t.join();
  ui::PumpMessages();
  ASSERT_EQ(got.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], static_cast<WPARAM>(i));
}

// As on the platform, a post is refused while 10000 posted messages wait,
// and taken again once the window has handled them.
TEST(PostedMessages, AFullQueueRefusesPosts) {
  TestWnd w;
  int handled = 0;
  w.Map(WM_APP + 1, [&](WPARAM, LPARAM) {
    ++handled;
    return 0;
  });
  const std::shared_ptr<ui::MessagePoster> poster = w.GetMessagePoster();
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(i % 2 ? w.PostMessage(WM_APP + 1) : poster->Post(WM_APP + 1)) << i;
  EXPECT_FALSE(w.PostMessage(WM_APP + 1));
  EXPECT_FALSE(poster->Post(WM_APP + 1));
  ui::PumpMessages();
  EXPECT_EQ(handled, 10000);
  EXPECT_TRUE(poster->Post(WM_APP + 1));
  ui::PumpMessages();
  EXPECT_EQ(handled, 10001);
}

TEST(MessagePoster, AliveWhileTheWindowExists) {
  ui::CWnd plain;
  EXPECT_EQ(plain.GetSafeHwnd(), nullptr);
  EXPECT_EQ(plain.GetMessagePoster(), nullptr);
  EXPECT_FALSE(plain.IsWindow());
  std::shared_ptr<ui::MessagePoster> poster;
  {
    TestWnd w;
    ASSERT_NE(w.GetSafeHwnd(), nullptr);
    poster = w.GetMessagePoster();
    ASSERT_NE(poster, nullptr);
    EXPECT_TRUE(w.IsWindow());
    EXPECT_TRUE(poster->IsAlive());
    w.Destroy();
    EXPECT_FALSE(poster->IsAlive());
    EXPECT_EQ(w.GetMessagePoster(), nullptr);
    EXPECT_FALSE(w.IsWindow());
  }
  // The poster outlives its window and stays dead.
  EXPECT_FALSE(poster->IsAlive());
  EXPECT_FALSE(poster->Post(WM_APP + 1));
}

// OnClose: each function once, as the window goes (after posting stopped),
// at once for a poster already closed, and for a poster that goes unclosed.
TEST(MessagePoster, OnCloseRunsOnceAsTheWindowGoes) {
  int closed = 0;
  std::shared_ptr<ui::MessagePoster> poster;
  {
    TestWnd w;
    poster = w.GetMessagePoster();
    poster->OnClose([&] {
      EXPECT_FALSE(poster->IsAlive());
      ++closed;
    });
    poster->OnClose([&] { closed += 10; });
    EXPECT_EQ(closed, 0);
    w.Destroy();
    EXPECT_EQ(closed, 11);
  }
  poster->Close();
  EXPECT_EQ(closed, 11);
  poster->OnClose([&] { closed += 100; });
  EXPECT_EQ(closed, 111);

  int unclosed = 0;
  {
    ui::MessagePoster alone([](UINT, WPARAM, LPARAM) { return true; });
    alone.OnClose([&] { ++unclosed; });
  }
  EXPECT_EQ(unclosed, 1);
}

// A poster's messages reach the window they were posted to, in posting
// order with its PostMessage ones, and never a window that came after: not
// after the widget went under the window, not after the window was attached
// to another widget (a new poster then reaches it), not after the window
// object was deleted and another made (perhaps at the same address).
TEST(MessagePoster, ReachesItsWindowWhileItExistsAndNoOtherAfter) {
  struct Case {
    const char* name;
    void (*end)(std::unique_ptr<TestWnd>& w);
  };
  const Case cases[] = {
      {"the widget goes under the window", [](std::unique_ptr<TestWnd>& w) { w->LoseWidget(); }},
      {"the window is attached to another widget",
       [](std::unique_ptr<TestWnd>& w) { ui::qt::Attach(*w, new QWidget(w->Widget()), 0); }},
      {"the window is deleted and another made",
       [](std::unique_ptr<TestWnd>& w) {
         w.reset();
         w = std::make_unique<TestWnd>();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    const auto logTo = [&got](TestWnd& w, const std::string& tag) {
      w.Map(WM_APP + 4, [&got, tag](WPARAM wp, LPARAM) {
        got.push_back(tag + std::to_string(wp));
        return 0;
      });
    };
    auto w = std::make_unique<TestWnd>();
    logTo(*w, "old");
    const std::shared_ptr<ui::MessagePoster> oldPoster = w->GetMessagePoster();
    ASSERT_NE(oldPoster, nullptr);
    EXPECT_TRUE(oldPoster->Post(WM_APP + 4, 1));
    EXPECT_TRUE(w->PostMessage(WM_APP + 4, 2));
    EXPECT_TRUE(oldPoster->Post(WM_APP + 4, 3));
    ui::PumpMessages();
    EXPECT_EQ(got, (std::vector<std::string>{"old1", "old2", "old3"}));

    got.clear();
    EXPECT_TRUE(oldPoster->Post(WM_APP + 4, 4));  // waits as the window ends
    c.end(w);
    logTo(*w, "new");
    EXPECT_FALSE(oldPoster->IsAlive());
    EXPECT_FALSE(oldPoster->Post(WM_APP + 4, 5));
    const std::shared_ptr<ui::MessagePoster> newPoster = w->GetMessagePoster();
    if (newPoster != nullptr) {
      EXPECT_NE(newPoster, oldPoster);
      EXPECT_TRUE(newPoster->Post(WM_APP + 4, 6));
    }
    ui::PumpMessages();
    if (newPoster != nullptr)
      EXPECT_EQ(got, (std::vector<std::string>{"new6"}));
    else
      EXPECT_TRUE(got.empty());
  }
}

// A thread that keeps posting while the window goes: every post before the
// window's end is queued or dropped with it, none reaches a window after.
// The thread keeps a few posts ahead of the window's handler and no more
// until the window goes (then it posts freely, racing the window's end), so
// however many cores run it, it never outruns the user-interface thread.
TEST(MessagePoster, PostsFromAThreadWhileTheWindowGoes) {
  constexpr int kAhead = 8;
  auto w = std::make_unique<TestWnd>();
  std::mutex mu;
  std::condition_variable changed;
  int handled = 0;     // guarded by mu
  bool going = false;  // guarded by mu: the window is about to go
  w->Map(WM_APP + 3, [&](WPARAM, LPARAM) {
    {
      std::lock_guard<std::mutex> lock(mu);
      ++handled;
    }
    changed.notify_all();
    return 0;
  });
  const auto handledNow = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return handled;
  };
  const std::shared_ptr<ui::MessagePoster> poster = w->GetMessagePoster();
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};
  std::thread t([&] {
    int accepted = 0;
    while (!stop) {
      if (poster->Post(WM_APP + 3))
        ++accepted;
      else
        ++refused;
      std::unique_lock<std::mutex> lock(mu);
      changed.wait(lock, [&] { return stop || going || accepted - handled < kAhead; });
    }
  });
  EXPECT_TRUE(ui::PumpMessagesUntil([&] { return handledNow() > 10; }, 10000));
  {
    std::lock_guard<std::mutex> lock(mu);
    going = true;
  }
  changed.notify_all();
  w->Destroy();
  w.reset();
  EXPECT_TRUE(ui::PumpMessagesUntil([&] { return refused > 10; }, 10000));
  {
    std::lock_guard<std::mutex> lock(mu);
    stop = true;
  }
  changed.notify_all();
  t.join();
  ui::PumpMessages();
  EXPECT_GT(handledNow(), 10);
  EXPECT_GT(refused.load(), 10);
}

// ---- timers ----------------------------------------------------------------------------

TEST(ManualClockTimers, RepeatUntilKilledAndRestartWhenSetAgain) {
  ClockScope scope;
  TestWnd w;
  EXPECT_EQ(w.SetTimer(0x8003, 1000), 0x8003u);
  EXPECT_EQ(scope.clock.ActiveTimers(), 1u);
  scope.clock.Advance(999);
  ui::PumpMessages();
  EXPECT_TRUE(w.timers.empty());
  scope.clock.Advance(1);
  EXPECT_TRUE(w.timers.empty());  // posted, not yet handled
  ui::PumpMessages();
  EXPECT_EQ(w.timers, (std::vector<UINT_PTR>{0x8003}));
  // Several periods without handling: one message waits, as on the platform.
  scope.clock.Advance(5000);
  ui::PumpMessages();
  EXPECT_EQ(w.timers.size(), 2u);
  // Setting it again restarts the period.
  scope.clock.Advance(600);
  w.SetTimer(0x8003, 1000);
  scope.clock.Advance(600);
  ui::PumpMessages();
  EXPECT_EQ(w.timers.size(), 2u);
  scope.clock.Advance(400);
  ui::PumpMessages();
  EXPECT_EQ(w.timers.size(), 3u);
  // Killing it drops a waiting message too.
  scope.clock.Advance(1000);
  EXPECT_TRUE(w.KillTimer(0x8003));
  EXPECT_FALSE(w.KillTimer(0x8003));
  scope.clock.Advance(10000);
  ui::PumpMessages();
  EXPECT_EQ(w.timers.size(), 3u);
  EXPECT_EQ(scope.clock.ActiveTimers(), 0u);
}

// A handler blocks past the timer's period (the finder's IP settings dialog
// applying for a minute), then starts the period over, directly or from a
// message it posts (the finder's refresh). The tick that fell due while it
// blocked belongs to the old period and is never delivered; the next one
// comes a full period after the restart.
TEST(ManualClockTimers, ATickDueWhileAHandlerBlocksIsNotDeliveredAfterARestart) {
  enum class Restart { SetAgain, SetAgainFromAPostedMessage, SetAgainTwiceFromPostedMessages, Kill };
  for (Restart how : {Restart::SetAgain, Restart::SetAgainFromAPostedMessage, Restart::SetAgainTwiceFromPostedMessages,
                      Restart::Kill}) {
    SCOPED_TRACE(static_cast<int>(how));
    ClockScope scope;
    TestWnd w;
    w.Map(WM_APP + 2, [&](WPARAM, LPARAM) {
      w.SetTimer(0x8003, 60000);
      return 0;
    });
    w.Map(WM_APP + 1, [&](WPARAM, LPARAM) {
      ui::Sleep(65000);  // the tick comes due meanwhile and waits
      switch (how) {
        case Restart::SetAgain: w.SetTimer(0x8003, 60000); break;
        case Restart::SetAgainFromAPostedMessage: w.PostMessage(WM_APP + 2); break;
        case Restart::SetAgainTwiceFromPostedMessages:
          w.PostMessage(WM_APP + 2);
          ui::Sleep(5000);
          w.PostMessage(WM_APP + 2);
          break;
        case Restart::Kill: w.KillTimer(0x8003); break;
      }
      return 0;
    });
    w.SetTimer(0x8003, 60000);
    scope.clock.Advance(52000);
    w.PostMessage(WM_APP + 1);
    ui::PumpMessages();
    EXPECT_TRUE(w.timers.empty()) << "a stale tick was delivered";
    scope.clock.Advance(59999);
    ui::PumpMessages();
    EXPECT_TRUE(w.timers.empty());
    scope.clock.Advance(1);
    ui::PumpMessages();
    EXPECT_EQ(w.timers.size(), how == Restart::Kill ? 0u : 1u);
    w.KillTimer(0x8003);
  }
}

TEST(ManualClockTimers, TwoTimersFireInTimeOrder) {
  ClockScope scope;
  TestWnd w;
  w.SetTimer(1, 300);
  w.SetTimer(2, 200);
  for (int i = 0; i < 3; ++i) {
    scope.clock.Advance(100);
    ui::PumpMessages();
  }
  EXPECT_EQ(w.timers, (std::vector<UINT_PTR>{2, 1}));
}

TEST(ManualClockTimers, SleepMovesTimeRecordsAndReturnsAtOnce) {
  ClockScope scope;
  TestWnd w;
  w.SetTimer(4, 1000);
  std::vector<uint32_t> seen;
  scope.clock.onSleep = [&](uint32_t ms) {
    seen.push_back(ms);
    ui::PumpMessages();  // a test pumping here still sees the messages held
  };
  int64_t start = scope.clock.NowMs();
  w.Map(WM_APP + 1, [&](WPARAM, LPARAM) {
    w.PostMessage(WM_APP + 2);
    ui::Sleep(5000);
    ui::Sleep(1000);
    EXPECT_TRUE(w.timers.empty());  // the timer message waits for the handler
    EXPECT_TRUE(w.log.empty());
    return 0;
  });
  w.Map(WM_APP + 2, [&](WPARAM, LPARAM) {
    w.log.push_back("posted");
    return 0;
  });
  w.SendMessage(WM_APP + 1);
  EXPECT_EQ(scope.clock.NowMs() - start, 6000);
  EXPECT_EQ(scope.clock.Sleeps(), (std::vector<uint32_t>{5000, 1000}));
  EXPECT_EQ(seen, (std::vector<uint32_t>{5000, 1000}));
  ui::PumpMessages();
  EXPECT_EQ(w.timers.size(), 1u);
  EXPECT_EQ(w.log, (std::vector<std::string>{"posted"}));
  scope.clock.ClearSleeps();
  EXPECT_TRUE(scope.clock.Sleeps().empty());
}

TEST(ManualClockTimers, SetClockMovesRunningTimers) {
  TestWnd w;
  w.SetTimer(3, 60000);  // on the real clock
  {
    ClockScope scope;
    EXPECT_EQ(scope.clock.ActiveTimers(), 1u);
    scope.clock.Advance(60000);
    ui::PumpMessages();
    EXPECT_EQ(w.timers.size(), 1u);
  }
  // Back on the real clock; the window still has its timer.
  EXPECT_TRUE(w.KillTimer(3));
}

TEST(ManualClockTimers, WindowDestructionStopsItsTimers) {
  ClockScope scope;
  {
    TestWnd w;
    w.SetTimer(1, 10);
    w.SetTimer(2, 10);
    EXPECT_EQ(scope.clock.ActiveTimers(), 2u);
  }
  EXPECT_EQ(scope.clock.ActiveTimers(), 0u);
  scope.clock.Advance(100);
  ui::PumpMessages();
}

// The real clock's window timers and Sleep never end before their time on
// the steady clock (the toolkit's default timers may fire up to 5 % early).
// Each round sets the timer anew, as the programs' timers are set and then
// killed in OnTimer; periods above 20 ms, where the toolkit's coarse timers
// round.
TEST(RealClockTimers, NeverEarly) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    UINT ms;
    int rounds;
  };
  TestWnd w;
  Clock::duration worstLate{};
  for (const Case& c : {Case{1, 20}, Case{25, 16}, Case{45, 12}, Case{110, 6}}) {
    SCOPED_TRACE(c.ms);
    const auto period = std::chrono::milliseconds(c.ms);
    for (int round = 0; round < c.rounds; ++round) {
      w.timers.clear();
      w.timerTimes.clear();
      const Clock::time_point set = Clock::now();
      w.SetTimer(5, c.ms);
      ASSERT_TRUE(ui::PumpMessagesUntil([&] { return !w.timers.empty(); }, 10000));
      w.KillTimer(5);
      const Clock::duration took = w.timerTimes.front() - set;
      ASSERT_GE(took, period) << "a " << c.ms << " ms timer came after "
                              << std::chrono::duration<double, std::milli>(took).count() << " ms";
      worstLate = std::max(worstLate, took - period);
    }
    // A timer left running ticks a period or more after the tick before.
    w.timers.clear();
    w.timerTimes.clear();
    const Clock::time_point set = Clock::now();
    w.SetTimer(6, c.ms);
    ASSERT_TRUE(ui::PumpMessagesUntil([&] { return w.timers.size() >= 3; }, 10000));
    w.KillTimer(6);
    ASSERT_GE(w.timerTimes[0] - set, period);
    // A tick is handled when the thread gets to it, which may be later
    // than it came due; three of them cannot take less than three periods.
    ASSERT_GE(w.timerTimes[2] - set, 3 * period);
    const Clock::time_point before = Clock::now();
    ui::Sleep(c.ms);
    ASSERT_GE(Clock::now() - before, period) << "Sleep(" << c.ms << ") returned early";
  }
  ::testing::Test::RecordProperty(
      "worst_lateness_us", static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(worstLate).count()));
}

TEST(RealClockTimers, FireAndRepeat) {
  TestWnd w;
  w.SetTimer(7, 5);
  EXPECT_TRUE(ui::PumpMessagesUntil([&] { return w.timers.size() >= 3; }, 5000));
  w.KillTimer(7);
}

}  // namespace
