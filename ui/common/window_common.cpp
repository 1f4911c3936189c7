// window_common.cpp - the parts of windows, dialogs, the wait cursor, the
// hooks and the clock that both backends share, written once over the
// layer's own API.
#include <algorithm>
#include <memory>

#include "hooks_internal.h"
#include "manual_clock_impl.h"
#include "placement.h"
#include "ui.h"

namespace ui {

// ---- windows ------------------------------------------------------------------------

void CWnd::SetDlgItemText(int id, const CString& text) {
  // An id with no control is ignored here, and GetDlgItemText answers it with an empty text, so
  // callers need not check first.
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

CString CWnd::GetDlgItemText(int id) const {
  CWnd* item = GetDlgItem(id);
  return item ? item->GetWindowText() : CString();
}

void CWnd::OnTimer(UINT_PTR) {}

// ---- placement ----------------------------------------------------------------------

Rect detail::PlaceWindow(Size size, const Rect& owner, const Rect& keep, const Rect& work) {
  // An owner without an area counts as no owner, and the window is then centred in the work area.
  const bool hasOwner = owner.cx > 0 && owner.cy > 0;
  const Rect& around = hasOwner ? owner : work;
  // Half of the spare space goes on each side: an owner at x 100 and 400 wide puts a 200 wide
  // window at x 200. A window larger than its owner gets a negative offset and sticks out evenly.
  Rect r{around.x + (around.cx - size.cx) / 2, around.y + (around.cy - size.cy) / 2, size.cx, size.cy};
  // The comparisons are strict, so a window that merely touches the edge of keep is not moved. A
  // keep rectangle without an area turns the step off.
  if (keep.cx > 0 && keep.cy > 0 && r.y < keep.y + keep.cy && r.y + r.cy > keep.y && r.x < keep.x + keep.cx &&
      r.x + r.cx > keep.x) {
    // Below keep is tried first, then above. When neither place fits in the work area, the window
    // stays centred and overlaps keep.
    const int below = keep.y + keep.cy + kPlacementGap;
    const int above = keep.y - kPlacementGap - r.cy;
    if (below + r.cy <= work.y + work.cy) {
      r.y = below;
    } else if (above >= work.y) {
      r.y = above;
    }
  }
  // Inside the work area; a window larger than it keeps its top-left corner
  // (and so its title bar) on the screen.
  r.x = std::max(work.x, std::min(r.x, work.x + work.cx - r.cx));
  // The outer max is applied last and so wins over the inner min. With a work area from 0 to 1000,
  // a window 300 high at y 800 moves to 700; one 1200 high would get -200 and is put at 0.
  r.y = std::max(work.y, std::min(r.y, work.y + work.cy - r.cy));
  return r;
}

// ---- dialogs ------------------------------------------------------------------------

bool CDialog::UpdateData(bool saveAndValidate) {
  // One DoDataExchange serves both directions; the flag in dx tells it whether to read the
  // controls into the members (true) or to fill the controls (false).
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return true;
}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  // The controls are read before the dialog ends, while they still exist, so the caller finds the
  // entered values in the members afterwards.
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnDestroy() {}

// ---- the message map ----------------------------------------------------------------

void CDialog::OnCommand(int id, std::function<void()> handler) { m_commands[id] = std::move(handler); }

void CDialog::OnNotify(int id, int code, std::function<void(LRESULT*)> handler) {
  // The key is the control id together with the notification code. Registering the same pair again
  // replaces the earlier handler.
  m_notifies[{id, code}] = std::move(handler);
}

void CDialog::SendCommand(int id) {
  // A registered handler takes precedence over the built-in OK and Cancel. A dialog that maps IDOK
  // therefore does not close by itself; its handler has to call OnOK or EndDialog.
  auto it = m_commands.find(id);
  if (it != m_commands.end()) {
    auto handler = it->second;  // the handler may change the map
    handler();
    return;
  }
  if (id == IDOK)
    OnOK();
  else if (id == IDCANCEL)
    OnCancel();
}

LRESULT CDialog::SendNotify(int id, int code) {
  // This is the answer when no handler is registered or when the handler leaves the result alone.
  LRESULT result = 0;
  auto it = m_notifies.find({id, code});
  if (it != m_notifies.end()) {
    // Called through a copy for the same reason as in SendCommand: replacing the map entry during
    // the call would destroy the running function.
    auto handler = it->second;
    handler(&result);
  }
  return result;
}

// ---- hooks and the program's name ---------------------------------------------------

ModalHook& detail::TheModalHook() {
  // A static inside the function is built on first use, so a hook can be set or read during static
  // initialisation of another source file. The reference gives the setters below and the readers
  // one shared object; the other three accessors work alike.
  static ModalHook hook;
  return hook;
}

MessageBoxHook& detail::TheMessageBoxHook() {
  static MessageBoxHook hook;
  return hook;
}

OpenUrlHook& detail::TheOpenUrlHook() {
  static OpenUrlHook hook;
  return hook;
}

CString& detail::TheProgramName() {
  static CString name;
  return name;
}

void SetModalHook(ModalHook hook) { detail::TheModalHook() = std::move(hook); }
void SetMessageBoxHook(MessageBoxHook hook) { detail::TheMessageBoxHook() = std::move(hook); }
void SetOpenUrlHook(OpenUrlHook hook) { detail::TheOpenUrlHook() = std::move(hook); }
void SetProgramName(const CString& name) { detail::TheProgramName() = name; }

// ---- dialogs and controls for tests --------------------------------------------------

void test::SendCommand(CDialog& dialog, int id) { detail::Dispatch::Command(dialog, id); }
LRESULT test::SendNotify(CDialog& dialog, int id, int code) { return detail::Dispatch::Notify(dialog, id, code); }
void test::PressDefault(CDialog& dialog) { detail::Dispatch::Default(dialog); }
bool test::IsEnded(const CDialog& dialog) { return detail::Dispatch::Ended(dialog); }
bool test::HasControl(const CDialog& dialog, int id) { return detail::Dispatch::Control(dialog, id); }
void test::ClickItem(CListCtrl& list, int item) { detail::Dispatch::ClickItem(list, item); }
void test::Click(CButton& button) { detail::Dispatch::Click(button); }

// ---- wait cursor --------------------------------------------------------------------

CWaitCursor::CWaitCursor() { BeginWaitCursor(); }

CWaitCursor::~CWaitCursor() {
  // Restore clears active_, so a cursor that was restored early is not ended a second time here.
  if (active_) EndWaitCursor();
}

void CWaitCursor::Restore() {
  if (!active_) return;
  active_ = false;
  EndWaitCursor();
}

// ---- clock --------------------------------------------------------------------------

void Sleep(uint32_t ms) { GetClock().Sleep(ms); }

// The manual clock's time and timers; its Sleep and its end are the
// backend's.

ManualClock::ManualClock() : impl_(std::make_unique<Impl>()) {}

ManualClock::~ManualClock() {
  if (&GetClock() == this) SetClock(nullptr);
}

int64_t ManualClock::NowMs() const { return impl_->now; }

Clock::TimerId ManualClock::StartTimer(uint32_t ms, std::function<void()> fire) {
  TimerId id = impl_->next++;
  // A period of 0 is treated as 1 ms, here and in Advance. Otherwise the due time would never move
  // on and Advance would fire the same timer forever.
  impl_->timers[id] = Impl::Timer{ms, impl_->now + std::max<uint32_t>(ms, 1), std::move(fire)};
  return id;
}

void ManualClock::StopTimer(TimerId id) { impl_->timers.erase(id); }

void ManualClock::Advance(uint32_t ms) {
  // Time jumps from one due timer to the next instead of passing evenly. From 0, with a 100 ms
  // timer, Advance(250) fires at 100 and 200, leaves the timer due at 300 and ends with the time
  // at 250.
  const int64_t target = impl_->now + ms;
  for (;;) {
    // The timer that comes due first (ties: the one started first).
    auto best = impl_->timers.end();
    // The search starts over after each firing because a callback may start or stop timers. One
    // started by a callback still fires in this call if it comes due by target.
    for (auto it = impl_->timers.begin(); it != impl_->timers.end(); ++it)
      if (it->second.due <= target && (best == impl_->timers.end() || it->second.due < best->second.due)) best = it;
    if (best == impl_->timers.end()) break;
    // The time is set before the callback runs, so NowMs inside it gives the moment the timer was
    // due and a timer it starts counts from there.
    impl_->now = best->second.due;
    // The next due time is written before the callback, which may stop this very timer and leave
    // best invalid. The function is copied for the same reason: it must survive the erasure of its
    // entry while it runs.
    best->second.due += std::max<uint32_t>(best->second.period, 1);
    std::function<void()> fire = best->second.fire;
    fire();
  }
  impl_->now = target;
}

const std::vector<uint32_t>& ManualClock::Sleeps() const { return impl_->sleeps; }
void ManualClock::ClearSleeps() { impl_->sleeps.clear(); }
size_t ManualClock::ActiveTimers() const { return impl_->timers.size(); }

}  // namespace ui
