// LibraryWindow.h - how the ADDP library's search thread reaches a window of
// the windowing layer (ADDPStartAsyncSearchMessage).
#ifndef APP_COMMON_LIBRARYWINDOW_H
#define APP_COMMON_LIBRARYWINDOW_H

#include "addp.h"
#include "ui.h"

namespace app {

// The ADDPWindow by which the library posts to window; null when window has
// no window now. On Windows it is the window's HWND, to which the library
// posts itself. Elsewhere it is the window's handle value, entered in the
// library's window registry (addp_window.h) with the window's MessagePoster
// as the first call for the window is made: the message is handled as the
// window's posted messages are, and the window leaves the registry as it
// goes, so a post after that does nothing. User-interface thread.
ADDPWindow LibraryWindow(const ui::CWnd& window);

}  // namespace app

#endif  // APP_COMMON_LIBRARYWINDOW_H
