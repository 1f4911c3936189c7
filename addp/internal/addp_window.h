// addp_window.h - the process's window registry, for programs that link
// the ADDP library statically (Scoutra and Setupra).
//
// ADDPStartAsyncSearchMessage needs two things of a window system: "does this
// window exist" and "post this message to it, from any thread". Outside
// Windows the library asks this registry, which the programs fill
// (app_common/LibraryWindow.cpp): a window is registered with a function
// that posts a message to it and the context that function needs (the
// window's poster), and unregistered as it goes. These
// functions are internal to the programs: libaddp.so does not export them,
// and this header is not installed.
#ifndef ADDP_WINDOW_H
#define ADDP_WINDOW_H

#include <cstdint>

#include "addp.h"

namespace addp {

// Posts message (wParam, lParam) to the window registered with context;
// called from any thread, with the registry's lock held, so it must only
// queue the message and return. Returns false when the message could not be
// queued.
using PostMessageFn = bool (*)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Adds window to the registry: a message for it goes to post(context, ...).
// The registry does not own context; it must stay valid until
// UnregisterWindow(window) returns. A window registered twice keeps the
// newest function and context.
void RegisterWindow(ADDPWindow window, PostMessageFn post, void* context);

// Removes window. When this returns, no post to the window is in progress
// and none will start (so its context may go).
void UnregisterWindow(ADDPWindow window);

// Whether window is registered.
bool IsWindow(ADDPWindow window);

// Posts to a registered window; false when it is not registered or the post
// failed.
bool PostWindowMessage(ADDPWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace addp

#endif  // ADDP_WINDOW_H
