// The link from a window to the library's window messages, and the texts
// both programs make from a record.
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceText.h"
#include "LibraryWindow.h"
#include "addp_window.h"
#include "qt_ui.h"
#include "ui_test.h"

namespace {

constexpr ui::UINT kResults = ui::WM_APP + 2;

// A window of the layer over a plain widget, counting the results message.
class ResultsWnd : public ui::CWnd {
 public:
  ResultsWnd() : widget_(std::make_unique<QWidget>()) {
    ui::qt::Attach(*this, widget_.get(), 0);
    OnMessage(kResults, [this](ui::WPARAM, ui::LPARAM lParam) {
      values.push_back(lParam);
      if (onResult) onResult();
      return 0;
    });
  }
  ~ResultsWnd() override { Destroy(); }
  void Destroy() {
    Detach();
    widget_.reset();
  }
  std::vector<ui::LPARAM> values;
  std::function<void()> onResult;

 private:
  std::unique_ptr<QWidget> widget_;
};

TEST(LibraryWindow, TheLibraryPostsToTheWindowWhileItExists) {
  ResultsWnd w;
  const ADDPWindow window = app::LibraryWindow(w);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window, w.GetSafeHwnd());
  EXPECT_TRUE(addp::IsWindow(window));
  // As the search thread posts: from another thread, through the registry.
  std::thread t([window] {
    for (intptr_t i = 1; i <= 3; ++i) EXPECT_TRUE(addp::PostWindowMessage(window, kResults, 0, i));
  });
  t.join();
  EXPECT_TRUE(ui::PumpMessagesUntil([&] { return w.values.size() == 3; }, 5000));
  EXPECT_EQ(w.values, (std::vector<ui::LPARAM>{1, 2, 3}));
  // Asked again (the next search): the same value.
  EXPECT_EQ(app::LibraryWindow(w), window);

  w.Destroy();
  // A window that goes leaves the registry at once.
  EXPECT_FALSE(addp::IsWindow(window));
  EXPECT_FALSE(addp::PostWindowMessage(window, kResults, 0, 4));
  ui::PumpMessages();
  EXPECT_EQ(w.values.size(), 3u);
  EXPECT_EQ(app::LibraryWindow(w), nullptr);
  ResultsWnd next;
  EXPECT_NE(app::LibraryWindow(next), window);
  EXPECT_FALSE(addp::IsWindow(window));
}

// A window whose widget is destroyed under it (its dialog went) leaves the
// registry too, and one linked many times (every search) leaves it once.
TEST(LibraryWindow, AWindowWhoseWidgetGoesLeavesTheRegistry) {
  auto widget = std::make_unique<QWidget>();
  ui::CWnd w;
  ui::qt::Attach(w, widget.get(), 0);
  const ADDPWindow window = app::LibraryWindow(w);
  ASSERT_NE(window, nullptr);
  for (int search = 0; search < 3; ++search) EXPECT_EQ(app::LibraryWindow(w), window);
  widget.reset();
  EXPECT_FALSE(addp::IsWindow(window));
  EXPECT_FALSE(addp::PostWindowMessage(window, kResults, 0, 1));
}

// The thread keeps a few posts ahead of the window and no more until the
// window goes (then it posts freely, racing the window's end), so it never
// outruns the user-interface thread, however many cores run it.
TEST(LibraryWindow, AWindowThatGoesWhileTheLibraryPostsIsSafe) {
  constexpr int kAhead = 8;
  auto w = std::make_unique<ResultsWnd>();
  const ADDPWindow window = app::LibraryWindow(*w);
  std::mutex mu;
  std::condition_variable changed;
  int handled = 0;     // guarded by mu
  bool going = false;  // guarded by mu: the window is about to go
  bool stop = false;   // guarded by mu
  w->onResult = [&] {
    {
      std::lock_guard<std::mutex> lock(mu);
      ++handled;
    }
    changed.notify_all();
  };
  const auto set = [&](bool& flag) {
    {
      std::lock_guard<std::mutex> lock(mu);
      flag = true;
    }
    changed.notify_all();
  };
  std::atomic<int> refused{0};
  std::thread t([&] {
    int accepted = 0;
    std::unique_lock<std::mutex> lock(mu);
    while (!stop) {
      lock.unlock();
      if (addp::PostWindowMessage(window, kResults, 0, 0))
        ++accepted;
      else
        ++refused;
      lock.lock();
      changed.wait(lock, [&] { return stop || going || accepted - handled < kAhead; });
    }
  });
  EXPECT_TRUE(ui::PumpMessagesUntil([&] { return w->values.size() > 10; }, 10000));
  set(going);
  w.reset();
  EXPECT_TRUE(ui::PumpMessagesUntil([&] { return refused > 10; }, 10000));
  set(stop);
  t.join();
  ui::PumpMessages();
  EXPECT_GT(refused.load(), 10);
}

TEST(LibraryWindow, NoWindowNoValue) {
  ui::CWnd plain;
  EXPECT_EQ(app::LibraryWindow(plain), nullptr);
}

// ---- texts -------------------------------------------------------------------------

TEST(DeviceText, MacAddressInRecordOrderInEitherCase) {
  ADDPDeviceInfo d{};
  const uint8_t mac[6] = {0x02, 0x4f, 0x4b, 0x0a, 0xbc, 0xff};
  std::memcpy(d.macAddress, mac, sizeof mac);
  EXPECT_EQ(app::MacText(d, true), "02:4F:4B:0A:BC:FF");
  EXPECT_EQ(app::MacText(d, false), "02:4f:4b:0a:bc:ff");
  EXPECT_EQ(std::memcmp(app::DeviceMac(d).bytes, mac, sizeof mac), 0);
}

TEST(DeviceText, RecordTextEndsAtTheNulOrAfter255Bytes) {
  char field[256];
  std::memset(field, 'a', sizeof field);
  EXPECT_EQ(app::RecordText(field).GetLength(), 255);
  field[1] = '\0';
  EXPECT_EQ(app::RecordText(field), "a");
}

}  // namespace
