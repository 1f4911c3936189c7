// ui_test.h - what tests of the programs' dialogs use besides ui.h, on
// either backend: hooks in place of modal runs, message boxes and the
// browser; a clock that moves only when told; pumping the messages that
// wait; dialogs and controls driven as a user would, and user input queued
// as the platform delivers it. The programs never include it.
#ifndef UI_UI_TEST_H
#define UI_UI_TEST_H

#include <functional>
#include <memory>
#include <vector>

#include "ui.h"

namespace ui {

// ---- hooks --------------------------------------------------------------------

// When set, DoModal makes the window (Create), calls hook with the dialog,
// and returns the result given to EndDialog (the hook must end the dialog,
// e.g. by calling a handler or EndDialog); without a hook DoModal runs the
// toolkit's modal loop.
using ModalHook = std::function<void(CDialog& dialog)>;
void SetModalHook(ModalHook hook);

// When set, MessageBox calls hook instead of showing a box and returns its
// result.
using MessageBoxHook = std::function<int(const CString& text, const CString& caption)>;
void SetMessageBoxHook(MessageBoxHook hook);

// When set, OpenUrl calls hook (for the addresses it would open) instead of
// the desktop's handler.
using OpenUrlHook = std::function<bool(const CString& url)>;
void SetOpenUrlHook(OpenUrlHook hook);

// The program's name, as RunProgram sets it.
void SetProgramName(const CString& name);

// ---- the manual clock ---------------------------------------------------------

// A clock that moves only when told. Sleep returns at once after moving the
// time forward (timers that come due meanwhile post their WM_TIMER, which is
// handled after the current handler, as on the platform).
class ManualClock : public Clock {
 public:
  ManualClock();
  ~ManualClock() override;
  int64_t NowMs() const override;
  void Sleep(uint32_t ms) override;
  TimerId StartTimer(uint32_t ms, std::function<void()> fire) override;
  void StopTimer(TimerId id) override;

  // Moves the time forward by ms, firing due timers in order.
  void Advance(uint32_t ms);
  // Every Sleep asked for so far, in order.
  const std::vector<uint32_t>& Sleeps() const;
  void ClearSleeps();
  // Called at every Sleep, before it returns (tests use it to change a
  // simulated device while the program pauses).
  std::function<void(uint32_t ms)> onSleep;
  // Timers running now.
  size_t ActiveTimers() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Installs clock for the whole process (nullptr: back to the real clock).
// Window timers that run go on on the new clock, each with a new period.
void SetClock(Clock* clock);

// ---- messages --------------------------------------------------------------

// Handles every posted message and timer message that is waiting, and the
// toolkit's
// own pending events, until none is left (tests and waits use it).
void PumpMessages();
// Like PumpMessages, but until done() is true or timeoutMs of real time
// passed; returns done().
bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace ui

namespace ui::test {

// ---- dialogs and controls driven as a user would ---------------------------

// Runs the command of control id as its click would (BN_CLICKED; the OK
// and cancel commands go to OnOK / OnCancel unless mapped).
void SendCommand(CDialog& dialog, int id);
// Delivers notification code of control id to its handler; returns the
// result the handler set (0 without a handler).
LRESULT SendNotify(CDialog& dialog, int id, int code);
// Enter in the dialog: the default button's command (the OK command when
// the template has no default button); nothing when that button is
// disabled.
void PressDefault(CDialog& dialog);
// Whether EndDialog was called since the window was made.
bool IsEnded(const CDialog& dialog);
// Whether the template made a control with this id.
bool HasControl(const CDialog& dialog, int id);
// Selects row item as a mouse click would and sends NM_CLICK; item -1
// clicks empty space (clears the selection).
void ClickItem(CListCtrl& list, int item);
// A mouse click on the button.
void Click(CButton& button);

// ---- user input -----------------------------------------------------------

// The ways a user closes a window without its own buttons, and its Cancel
// button.
enum class UserInput {
  CancelButton,  // a click on the window's Cancel button (a sheet's, or a dialog's IDCANCEL)
  CloseBox,      // the title bar's close box (the window manager's close request)
  Escape,        // the Escape key
  AltF4,         // Alt+F4
};

// Queues input for the top-level window as the platform delivers the
// user's: it waits behind what is posted now and is acted on when messages
// or pending input are next processed (a handler that runs long sees it
// only when it asks for it). Windows: keys and clicks go through the
// platform's input queue (SendInput), the close request is posted the
// next time the thread reads its queue, as the display driver does; Qt:
// events posted to the window.
void QueueUserInput(CWnd& window, UserInput input);

// Where a window is on the screen, in pixels: a top-level window with its
// frame, a control its own rectangle.
Rect ScreenRect(const CWnd& window);

}  // namespace ui::test

#endif  // UI_UI_TEST_H
