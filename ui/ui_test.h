// ui_test.h - what tests of the programs' dialogs use besides ui.h, on
// either backend: user input queued as the user would give it.
#ifndef UI_UI_TEST_H
#define UI_UI_TEST_H

#include "ui.h"

namespace ui::test {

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
