// message_queue.h - the process's queue of posted messages and the window
// timers, for a backend over a toolkit that has no such queue of its own
// (qt/, null/): what the platform's message queue does, written once.
//
// What it keeps: one queue per process in posting order, any thread may
// post; at most 10000 posted messages wait (a post beyond is refused); a
// dispatch handles only what waited when it began; a due window timer makes
// its WM_TIMER only when no posted message waits, at most one per window and
// id, and setting the timer again or killing it drops a due tick; while a
// handler sleeps (HoldMessages) nothing is dispatched; window handle values
// are never used twice; window timers run on the current Clock and SetClock
// moves them to the new one.
//
// A backend that uses it adds common/message_queue.cpp to the target `ui`
// and supplies the three functions at the end. A backend over a platform
// with a queue of its own (win32/) uses the platform's instead and defines
// GetClock, SetClock and ManualClock::Sleep itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui.h"

namespace ui::detail {

// ---- posting (any thread) ------------------------------------------------------

// Queues a message for the window with the handle value; false for handle 0
// or while 10000 posted messages wait. Delivered to the window registered
// under the handle when the message's turn comes (CWnd::PostMessage).
bool QueueMessage(uint64_t window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues WM_TIMER for (window, id) unless one is already waiting.
void QueueTimerMessage(uint64_t window, UINT_PTR id);
// Drops a waiting WM_TIMER of (window, id).
void DropTimerMessage(uint64_t window, UINT_PTR id);

// ---- dispatching (user-interface thread) ------------------------------------------

// Handles the messages that wait when it is called: the posted ones oldest
// first, then (with withTimers, and only when no posted message waits) the
// timers that are due; at most limit posted messages. What the handlers
// post, or other threads post meanwhile, waits for the next round. Returns
// whether any message was taken from the queue. Does nothing while held.
bool DispatchQueuedOnce(bool withTimers = true, size_t limit = SIZE_MAX);
// Handles the posted messages that wait now (not timers, and not what their
// handlers post), unless a sleeping handler holds them; a backend calls it
// before it delivers user input, because the platform hands out posted
// messages before input. Returns whether any was handled.
bool DispatchPostedBeforeInput();
// Whether no posted message and no due timer waits.
bool QueueEmpty();
// The round the backend runs when the wake it was asked for comes
// (RequestQueueDispatch).
void RunWokenDispatch();

// Sleep bracket: while held (nestable), posted and timer messages wait; on
// the last release the backend is asked for a round if any wait.
void HoldMessages();
void ReleaseMessages();
bool MessagesHeld();

// ---- windows -----------------------------------------------------------------------

// Every window the layer knows gets a handle value that is never used again
// (any thread); messages for a handle that is not registered are dropped.
uint64_t NewWindowHandle();
// Registers window under handle and returns the window's poster. The
// poster's messages wait in the same queue, in posting order with the
// others, but carry the window itself: they reach it without a lookup of
// the handle, and are dropped once the handle is unregistered. The backend
// closes the poster as the window goes, before it unregisters the handle.
std::shared_ptr<MessagePoster> RegisterWindowHandle(uint64_t handle, CWnd* window);
// Also stops the window's timers, and drops the messages its poster queued.
void UnregisterWindowHandle(uint64_t handle);

// Window timers, kept per handle so that SetClock can move them. Returns the
// id (1 for id 0), as SetTimer does.
UINT_PTR StartWindowTimer(uint64_t window, UINT_PTR id, UINT ms);
bool StopWindowTimer(uint64_t window, UINT_PTR id);
void StopAllWindowTimers(uint64_t window);
bool IsWindowTimerRunning(uint64_t window, UINT_PTR id);

// ---- what the backend supplies ---------------------------------------------------------

// Asks the user-interface thread to call RunWokenDispatch once control is
// back in its event loop; any thread, called with the queue's lock held, so
// it must not call back into the queue. Returns false when it cannot (no
// event loop yet): the messages then wait for the next post or pump.
bool RequestQueueDispatch();
// Delivers a dequeued message to its window (the window's SendMessage).
void DeliverQueuedMessage(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam);
// (and ui::RealClock(), ui_test.h: the clock of the real time)

}  // namespace ui::detail
