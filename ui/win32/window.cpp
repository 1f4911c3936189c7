// window.cpp - the Windows backend of the windowing layer: CWnd over an
// HWND, CDialog over the dialog manager (templates compiled into the program
// by windres, one per language) and the dialog data exchange; the controls
// of the common controls library are in controls.cpp. Most of what the Qt backend emulates is the
// platform itself here: the message queue and its order, window timers,
// the modal loop, the default button, tab order and mnemonics.
#include "ui_internal.h"

#include "hooks_internal.h"
#include "placement.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ui {

// ---- texts --------------------------------------------------------------------

std::wstring detail::Wide(const CString& text) {
  // The platform treats a source length of 0 as an error, so empty text is answered before the
  // conversion.
  if (text.IsEmpty()) return {};
  // The first call has no buffer and returns the size in UTF-16 units, the second fills it. The
  // length given leaves out the NUL, so none is counted: a two-byte "é" gives n = 1, a four-byte
  // emoji gives n = 2.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.GetString(), text.GetLength(), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.GetString(), text.GetLength(), out.data(), n);
  return out;
}

// Takes an exact length, or -1 for text that ends at its NUL. Null text and length 0 both give an
// empty string, which also covers a failed GetWindowTextW in WindowText.
CString detail::Utf8(const wchar_t* text, int length) {
  if (text == nullptr || length == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  // With length -1 the platform converts the NUL too and counts it: "ab" gives n = 3, and the last
  // byte is dropped here. With an exact length no NUL is added, so nothing may be removed.
  if (length < 0 && !out.empty() && out.back() == '\0') out.pop_back();
  return CString(std::move(out));
}

CString detail::WindowText(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::wstring buffer(static_cast<size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, buffer.data(), n + 1);
  return detail::Utf8(buffer.data(), got);
}

std::wstring detail::ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

using detail::ClassOf;
using detail::WindowText;

namespace {

// HWND -> the program's object (user-interface thread).
std::unordered_map<HWND, CWnd*>& Windows() {
  // Plain pointers, no ownership: Attach enters an object and Detach, which the destructor also
  // runs, takes it out. An entry that outlived its object would make FromHwnd return a dangling
  // pointer.
  static std::unordered_map<HWND, CWnd*> windows;
  return windows;
}

bool IsRadio(HWND hwnd) {
  // Push buttons, check boxes and group boxes share the class "Button" with radio buttons; the
  // type bits of the style tell them apart.
  if (_wcsicmp(ClassOf(hwnd).c_str(), L"Button") != 0) return false;
  const LONG_PTR type = GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON;
}

}  // namespace

// ---- dots per inch --------------------------------------------------------------

int detail::WindowDpi(HWND window) {
  // GetDpiForWindow exists from Windows 10 (1607) on.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up once at run time, since a direct import would keep the program from loading where
  // the function is absent. The static keeps a null result as well, and the screen's DPI is used
  // then.
  static const auto forWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (window != nullptr && forWindow != nullptr) {
    // The result is 0 for a handle that is no valid window; the screen's value below serves
    // instead.
    const UINT dpi = forWindow(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  // A positive result is guaranteed here, because the column code divides by it.
  return dpi > 0 ? dpi : 96;
}

// ---- CWnd -----------------------------------------------------------------------

struct CWnd::Impl {
  // Null while nothing is attached. The methods test it before they reach for the platform.
  HWND hwnd = nullptr;
  std::shared_ptr<MessagePoster> poster;  // of hwnd, closed when it goes
  // The id given to Attach. Detach leaves it, so GetDlgCtrlID still answers with it when the
  // window is gone.
  int id = -1;
  // Keyed by message, one handler each. Detach does not clear them, so a handler may be set before
  // the window exists and stays in force when it is created again.
  std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> handlers;
  std::map<int, std::unique_ptr<CWnd>> items;  // GetDlgItem objects of controls nobody attached
};

CWnd::CWnd() : impl_(std::make_unique<Impl>()) {}
// Releases the tie to the window but does not destroy it. It must happen before the object goes,
// as Windows() holds a plain pointer to it.
CWnd::~CWnd() { Detach(); }

HWND detail::Backend::Hwnd(const CWnd& window) { return window.impl_->hwnd; }

void detail::Backend::Attach(CWnd& window, HWND hwnd, int id) {
  // Attaching the same handle again changes nothing: the id, the poster and the cached control
  // objects stay as they are.
  if (window.impl_->hwnd == hwnd) return;
  window.Detach();
  window.impl_->hwnd = hwnd;
  window.impl_->id = id;
  if (hwnd != nullptr) {
    // Replaces the entry of another object that had this handle. FromHwnd then finds the newer
    // one, while the older keeps its own copy of the handle.
    Windows()[hwnd] = &window;
    // The lambda captures the handle and not the object, so a holder of the shared poster can keep
    // it longer than the CWnd lives. Detach closes it.
    window.impl_->poster = std::make_shared<MessagePoster>([hwnd](UINT message, WPARAM wParam, LPARAM lParam) {
      return ::PostMessageW(hwnd, message, wParam, lParam) != 0;
    });
  }
}

CWnd* detail::Backend::FromHwnd(HWND hwnd) {
  auto it = Windows().find(hwnd);
  return it == Windows().end() ? nullptr : it->second;
}

void* CWnd::GetSafeHwnd() const { return impl_->hwnd; }
std::shared_ptr<MessagePoster> CWnd::GetMessagePoster() const { return impl_->poster; }
// A stored handle does not prove that the window exists: a control destroyed along with its dialog
// keeps its handle here until Detach, so the platform is asked as well.
bool CWnd::IsWindow() const { return impl_->hwnd != nullptr && ::IsWindow(impl_->hwnd); }
int CWnd::GetDlgCtrlID() const { return impl_->hwnd ? ::GetDlgCtrlID(impl_->hwnd) : impl_->id; }

// Without a window the text is dropped, not kept for a later Attach.
void CWnd::SetWindowText(const CString& text) {
  if (impl_->hwnd) SetWindowTextW(impl_->hwnd, detail::Wide(text).c_str());
}

CString CWnd::GetWindowText() const { return impl_->hwnd ? WindowText(impl_->hwnd) : CString(); }

void CWnd::EnableWindow(bool enable) {
  if (impl_->hwnd) ::EnableWindow(impl_->hwnd, enable ? TRUE : FALSE);
}

bool CWnd::IsWindowEnabled() const { return impl_->hwnd && ::IsWindowEnabled(impl_->hwnd); }

void CWnd::ShowWindow(bool show) {
  if (impl_->hwnd) ::ShowWindow(impl_->hwnd, show ? SW_SHOW : SW_HIDE);
}

// Returns the object attached to the control, or one made on demand and owned by this window. Such
// a pointer is valid until Detach clears the items or the id comes to mean another control, so
// callers must not keep it beyond the window.
CWnd* CWnd::GetDlgItem(int id) const {
  if (impl_->hwnd == nullptr) return nullptr;
  HWND control = ::GetDlgItem(impl_->hwnd, id);
  if (control == nullptr) return nullptr;
  // The attached object goes first: a second object for the same handle would take over its entry
  // in Windows().
  if (CWnd* attached = detail::Backend::FromHwnd(control)) return attached;
  auto& slot = impl_->items[id];
  // The cached object is replaced when the id now belongs to another window, as after a control
  // was destroyed and made anew.
  if (!slot || slot->impl_->hwnd != control) {
    const std::wstring cls = ClassOf(control);
    // The object's type follows the window class, so that a caller can cast the result to the
    // control it expects. Other classes get a plain CWnd.
    if (_wcsicmp(cls.c_str(), L"Button") == 0) {
      slot = std::make_unique<CButton>();
    } else if (_wcsicmp(cls.c_str(), L"Static") == 0) {
      slot = std::make_unique<CStatic>();
    } else if (_wcsicmp(cls.c_str(), L"Edit") == 0) {
      slot = std::make_unique<CEdit>();
    } else if (_wcsicmp(cls.c_str(), WC_LISTVIEWW) == 0) {
      slot = std::make_unique<CListCtrl>();
    } else if (_wcsicmp(cls.c_str(), WC_IPADDRESSW) == 0) {
      slot = std::make_unique<CIPAddressCtrl>();
    } else if (_wcsicmp(cls.c_str(), PROGRESS_CLASSW) == 0) {
      slot = std::make_unique<CProgressCtrl>();
    } else {
      slot = std::make_unique<CWnd>();
    }
    detail::Backend::Attach(*slot, control, id);
  }
  return slot.get();
}

void CWnd::SetIcon(HICON icon, bool bigIcon) {
  if (impl_->hwnd)
    SendMessageW(impl_->hwnd, WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL,
                 reinterpret_cast<LPARAM>(reinterpret_cast<::HICON>(icon)));
}

// Puts the message in the window's queue and returns before it is handled. False means there is no
// window or the platform refused the message.
bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return impl_->hwnd != nullptr && ::PostMessageW(impl_->hwnd, message, wParam, lParam) != 0;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The object's own handlers come first and work without a window. What has no handler goes to
  // the window itself.
  auto it = impl_->handlers.find(message);
  if (it != impl_->handlers.end()) {
    auto handler = it->second;  // the handler may change the map
    return handler(wParam, lParam);
  }
  // A tick goes to OnTimer and not on to the window: for a dialog, DispatchDialog would hand it
  // straight back to this method, and the two would call each other without end.
  if (message == WM_TIMER) {
    OnTimer(static_cast<UINT_PTR>(wParam));
    return 0;
  }
  return impl_->hwnd ? ::SendMessageW(impl_->hwnd, message, wParam, lParam) : 0;
}

// Lets DispatchDialog ask before it calls SendMessage, which sends a message without a handler
// back to the window.
bool detail::Backend::HasHandler(const CWnd& window, UINT message) {
  return window.impl_->handlers.count(message) != 0;
}

// Returns 0 when there is no window, so a timer cannot be started before the window is attached.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT ms) {
  if (impl_->hwnd == nullptr) return 0;
  return detail::StartWindowTimer(impl_->hwnd, id, ms);
}

bool CWnd::KillTimer(UINT_PTR id) {
  if (impl_->hwnd == nullptr) return false;
  return detail::StopWindowTimer(impl_->hwnd, id);
}

void CWnd::Invalidate(bool erase) {
  if (impl_->hwnd) InvalidateRect(impl_->hwnd, nullptr, erase ? TRUE : FALSE);
}

void CWnd::UpdateWindow() {
  if (impl_->hwnd) ::UpdateWindow(impl_->hwnd);
}

void CWnd::RedrawWindow() {
  if (impl_->hwnd)
    ::RedrawWindow(impl_->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Switching drawing back on does not repaint what changed meanwhile; follow it with Invalidate or
// RedrawWindow.
void CWnd::SetRedraw(bool redraw) {
  if (impl_->hwnd) ::SendMessageW(impl_->hwnd, WM_SETREDRAW, redraw ? TRUE : FALSE, 0);
}

// Focus in a child counts too: in an address control it is one of the inner edit fields that holds
// it, not the control.
bool CWnd::HasFocus() const {
  HWND focus = GetFocus();
  return impl_->hwnd != nullptr && focus != nullptr && (focus == impl_->hwnd || IsChild(impl_->hwnd, focus));
}

// Cuts the object loose and leaves the window alive. It can be called repeatedly, which the dialog
// paths rely on: WM_NCDESTROY detaches, and DoModal or DestroyWindow does so once more.
void CWnd::Detach() {
  if (impl_->hwnd != nullptr) {
    auto it = Windows().find(impl_->hwnd);
    // The entry may by now belong to another object attached to the same handle; that one must
    // stay.
    if (it != Windows().end() && it->second == this) Windows().erase(it);
  }
  // Others may share the poster, so dropping this reference is not enough: Close is what tells
  // them that the window is gone.
  if (impl_->poster) impl_->poster->Close();
  impl_->poster.reset();
  impl_->hwnd = nullptr;
  // Destroys the objects GetDlgItem made; each of them detaches in turn and removes its own entry
  // from Windows().
  impl_->items.clear();
}

// A second handler for the same message replaces the first.
void CWnd::OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
  impl_->handlers[message] = std::move(handler);
}

// ---- CDialog ------------------------------------------------------------------------

struct CDialog::Impl : detail::DialogFields {
  // True while the platform's modal loop runs the window. EndDialog and DestroyWindow must then
  // end that loop and not destroy or hide the window themselves.
  bool modal = false;
};

CDialog::CDialog(int templateId, CWnd* parent) : dimpl_(std::make_unique<Impl>()) {
  dimpl_->templateId = templateId;
  dimpl_->parent = parent;
}

// Done here and not left to ~CWnd, where the object is no longer a CDialog and the cast in
// DialogProc would fail. Overrides of a derived class are already out of reach, so its OnDestroy
// does not run from here.
CDialog::~CDialog() { DestroyWindow(); }

int CDialog::GetTemplateId() const { return dimpl_->templateId; }
CWnd* CDialog::GetParent() const { return dimpl_->parent; }

// The template of the thread's language, else of the default one, else any.
const DLGTEMPLATE* detail::FindDialogTemplate(int id) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  HRSRC found = nullptr;
  for (LANGID lang : {static_cast<LANGID>(ThreadLanguage()), static_cast<LANGID>(DefaultLanguage().id)}) {
    found = FindResourceExW(module, MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(id), lang);
    if (found != nullptr) break;
  }
  if (found == nullptr) found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  return loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
}

bool detail::Backend::DispatchDialog(CDialog& dialog, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     INT_PTR* handled) {
  auto result = [&](LRESULT r) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, r);
    *handled = TRUE;
    return true;
  };
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      // Buttons (BN_CLICKED) and the dialog manager's own IDOK / IDCANCEL
      // (Enter, Escape, the close box).
      if (code == EN_UPDATE) {
        EnforceByteLimit(reinterpret_cast<HWND>(lParam));
        return false;
      }
      if (code == BN_CLICKED || lParam == 0) {
        dialog.SendCommand(id);
        *handled = TRUE;
        return true;
      }
      return false;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      int code = static_cast<int>(header->code);
      if (code == static_cast<int>(LVN_ITEMCHANGED)) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (!(change->uChanged & LVIF_STATE) ||
            ((change->uOldState ^ change->uNewState) & (LVIS_SELECTED | LVIS_FOCUSED)) == 0)
          return false;
        code = detail::kListItemChanged;
      }
      if (code == static_cast<int>(NM_CUSTOMDRAW) && _wcsicmp(ClassOf(header->hwndFrom).c_str(), WC_LISTVIEWW) == 0)
        return result(DrawListRow(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam)));
      auto it = dialog.m_notifies.find({static_cast<int>(header->idFrom), code});
      if (it == dialog.m_notifies.end()) return false;
      return result(dialog.SendNotify(static_cast<int>(header->idFrom), code));
    }
    case WM_TIMER:
      if (!IsWindowTimerRunning(hwnd, wParam)) return result(0);  // killed meanwhile
      dialog.SendMessage(WM_TIMER, wParam, 0);
      return result(0);
    case WM_SETCURSOR:
      if (IsWaitCursorShown()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return result(TRUE);
      }
      return false;
    case 0x02E0:  // WM_DPICHANGED: a dialog moved to a screen of another DPI
    case 0x02E3:  // WM_DPICHANGED_AFTERPARENT: the page of a sheet that did
      RescaleListColumns(hwnd);
      return false;
    case WM_DESTROY:
      StopAllWindowTimers(hwnd);
      ForgetByteLimits(hwnd);
      dialog.OnDestroy();
      return false;
    default:
      if (message >= WM_USER && HasHandler(dialog, message)) return result(dialog.SendMessage(message, wParam, lParam));
      return false;
  }
}

namespace {

// Edges to origin and size: 10, 20, 110, 70 becomes 10, 20, 100, 50.
Rect ToRect(const RECT& r) { return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// Whether a control of a page shows something: a blank static text (the
// detail line before anything went wrong) does not.
bool ShowsSomething(HWND control) {
  // Also false for a control whose page is hidden, as the platform looks at the parents too.
  if (!::IsWindowVisible(control)) return false;
  if (_wcsicmp(ClassOf(control).c_str(), L"Static") != 0) return true;
  const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK;
  if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP)
    return true;  // pictures, frames, lines
  const CString text = WindowText(control);
  return text.str().find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

void detail::PlaceTopLevel(HWND window, HWND owner) {
  // The first two stay empty when there is no owner, or no owning page with something to show, and
  // go to PlaceWindow like that.
  RECT own{}, keep{}, self{};
  GetWindowRect(window, &self);
  HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (top != nullptr) GetWindowRect(top, &own);
  // An owner that is a page: what it shows stays in view.
  if (owner != nullptr && owner != top) {
    for (HWND c = ::GetWindow(owner, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT)) {
      if (!ShowsSomething(c)) continue;
      RECT r{};
      GetWindowRect(c, &r);
      // UnionRect ignores an empty rectangle, so the first control sets the area and the zeros do
      // not stretch it to the screen's corner.
      UnionRect(&keep, &keep, &r);
    }
  }
  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless the size is filled in.
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(top ? top : window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const Rect at = PlaceWindow(Size{self.right - self.left, self.bottom - self.top}, ToRect(own), ToRect(keep),
                              ToRect(monitor.rcWork));
  SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

INT_PTR CALLBACK DialogProc(HWND hwnd, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  // The first message to carry the object's pointer. Messages sent earlier, while the window is
  // being made, find no object below and get FALSE.
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    // Before OnInitDialog, whose calls on the dialog and its controls need the handle.
    detail::Backend::Attach(*dialog, hwnd, dialog->GetTemplateId());
    detail::FitAddressFields(hwnd);
    detail::SetProgramIcon(hwnd);  // before OnInitDialog, which may set its own
    // TRUE lets the dialog manager set the focus; FALSE says that OnInitDialog has placed it.
    const BOOL focus = dialog->OnInitDialog() ? TRUE : FALSE;
    // OnInitDialog may have destroyed the window. Placing comes after it, so that a size set there
    // counts.
    if (::IsWindow(hwnd)) {
      CWnd* parent = dialog->GetParent();
      detail::PlaceTopLevel(hwnd, parent ? detail::Backend::Hwnd(*parent) : nullptr);
    }
    return focus;
  }
  auto* dialog = dynamic_cast<CDialog*>(detail::Backend::FromHwnd(hwnd));
  if (dialog == nullptr) return FALSE;
  INT_PTR handled = FALSE;
  detail::Backend::DispatchDialog(*dialog, hwnd, message, wParam, lParam, &handled);
  // The last message a window gets. Detaching here keeps the object from holding a dead handle.
  if (message == WM_NCDESTROY) dialog->Detach();
  return handled;
}

}  // namespace

intptr_t CDialog::DoModal() {
  if (detail::TheModalHook()) {
    // A copy, so the call stays valid if the hook is replaced while it runs.
    ModalHook hook = detail::TheModalHook();
    if (!Create()) return -1;
    hook(*this);
    // Read before the window goes, because OnDestroy runs during DestroyWindow.
    intptr_t r = dimpl_->result;
    DestroyWindow();
    return r;
  }
  const DLGTEMPLATE* t = detail::FindDialogTemplate(dimpl_->templateId);
  if (t == nullptr) return -1;
  dimpl_->ended = false;
  dimpl_->result = 0;
  // Set before the call: OnInitDialog runs inside it and may already call EndDialog.
  dimpl_->modal = true;
  HWND owner = dimpl_->parent ? detail::Backend::Hwnd(*dimpl_->parent) : nullptr;
  const INT_PTR r =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t, owner, DialogProc, reinterpret_cast<LPARAM>(this));
  dimpl_->modal = false;
  Detach();
  // -1 is the platform's failure to create the dialog; otherwise the result is what EndDialog
  // stored.
  return r == -1 ? -1 : dimpl_->result;
}

void CDialog::EndDialog(intptr_t result) {
  // Recorded even without a window, so GetResult and IsEnded answer in either case.
  dimpl_->result = result;
  dimpl_->ended = true;
  HWND hwnd = detail::Backend::Hwnd(*this);
  if (hwnd == nullptr) return;
  // For a modal dialog the platform just marks the end, and the window goes once the running
  // handler has returned. A modeless popup is hidden but kept, and a child dialog stays as it is.
  if (dimpl_->modal) {
    ::EndDialog(hwnd, result);
  } else if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_POPUP) {
    ::ShowWindow(hwnd, SW_HIDE);
  }
}

intptr_t CDialog::GetResult() const { return dimpl_->result; }
bool CDialog::IsEnded() const { return dimpl_->ended; }

bool CDialog::Create() {
  // A second call succeeds without resetting the result or showing the window again.
  if (detail::Backend::Hwnd(*this) != nullptr) return true;
  const DLGTEMPLATE* t = detail::FindDialogTemplate(dimpl_->templateId);
  if (t == nullptr) return false;
  // Cleared before the window is made, since OnInitDialog runs during creation and may end the
  // dialog.
  dimpl_->ended = false;
  dimpl_->result = 0;
  HWND owner = dimpl_->parent ? detail::Backend::Hwnd(*dimpl_->parent) : nullptr;
  HWND hwnd =
      CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t, owner, DialogProc, reinterpret_cast<LPARAM>(this));
  if (hwnd == nullptr) return false;
  if (!dimpl_->ended) ::ShowWindow(hwnd, SW_SHOW);
  return true;
}

void CDialog::DestroyWindow() {
  HWND hwnd = detail::Backend::Hwnd(*this);
  if (hwnd == nullptr) return;
  // A modal window belongs to the dialog manager's loop, so it is asked to end with the result
  // held so far; the object stays attached until then.
  if (dimpl_->modal) {
    ::EndDialog(hwnd, dimpl_->result);
    return;
  }
  ::DestroyWindow(hwnd);  // WM_DESTROY runs OnDestroy
  // WM_NCDESTROY has normally detached the object already, and a second time does no harm.
  Detach();
}

Size CDialog::TemplatePixelSize() const {
  HWND hwnd = detail::Backend::Hwnd(*this);
  if (hwnd == nullptr) return {};
  RECT r{};
  // Measured on the live window, so the size is in real pixels and is empty before creation.
  GetClientRect(hwnd, &r);
  return Size{r.right - r.left, r.bottom - r.top};
}

bool CDialog::HasControl(int id) const {
  HWND hwnd = detail::Backend::Hwnd(*this);
  return hwnd != nullptr && ::GetDlgItem(hwnd, id) != nullptr;
}

void CDialog::PressDefault() {
  HWND hwnd = detail::Backend::Hwnd(*this);
  if (hwnd == nullptr) return;
  const LRESULT def = ::SendMessageW(hwnd, DM_GETDEFID, 0, 0);
  // The high word says whether the dialog has a default button and the low word holds its id;
  // otherwise IDOK is used.
  const int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
  HWND button = ::GetDlgItem(hwnd, id);
  // A disabled or hidden button blocks the command, but a missing one does not: the id is then
  // sent all the same.
  if (button != nullptr && (!::IsWindowEnabled(button) || !::IsWindowVisible(button))) return;
  SendCommand(id);
}

// ---- data exchange ------------------------------------------------------------------

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  HWND dialog = detail::Backend::Hwnd(*pDX->m_pDlgWnd);
  HWND control = dialog ? ::GetDlgItem(dialog, id) : nullptr;
  // A missing control leaves the value untouched in both directions.
  if (control == nullptr) return;
  if (pDX->m_bSaveAndValidate)
    value = WindowText(control);
  else
    SetWindowTextW(control, detail::Wide(value).c_str());
}

void DDX_Radio(CDataExchange* pDX, int firstId, int& value) {
  HWND dialog = detail::Backend::Hwnd(*pDX->m_pDlgWnd);
  HWND first = dialog ? ::GetDlgItem(dialog, firstId) : nullptr;
  if (first == nullptr) return;
  // Stays -1 when no button of the group is checked. In the other direction, a value of -1
  // unchecks them all.
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND w = first; w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    // The next control with WS_GROUP starts another group; the first one usually carries the style
    // itself and is exempt.
    if (w != first && (GetWindowLongPtrW(w, GWL_STYLE) & WS_GROUP)) break;
    if (!IsRadio(w)) continue;
    if (pDX->m_bSaveAndValidate) {
      if (::SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED && value == -1) value = index;
    } else {
      ::SendMessageW(w, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    // Counts radio buttons alone: for a radio, a label and a checked radio, the value is 1.
    ++index;
  }
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  HWND dialog = detail::Backend::Hwnd(*pDX->m_pDlgWnd);
  HWND hwnd = dialog ? ::GetDlgItem(dialog, id) : nullptr;
  if (hwnd == nullptr) return;
  // From now on GetDlgItem returns this object for the id, in place of one it may have made
  // itself.
  if (detail::Backend::Hwnd(control) != hwnd) detail::Backend::Attach(control, hwnd, id);
}

}  // namespace ui
