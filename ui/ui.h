// ui.h - the small windowing layer under Scoutra and Setupra.
//
// The dialogs of both programs are written in the style of a classic Windows
// class library: a dialog class per template, controls found by id, fields
// moved to and from the controls all at once by DoDataExchange, private
// messages posted to a window from any thread, window timers, numbered string
// tables in two languages. This layer gives them exactly that, and no more,
// over one of two backends chosen at build time: Qt 6 Widgets (ui/qt/) or
// the platform's own dialogs and common controls on Windows (ui/win32/).
// This header names no toolkit type; texts are CString (UTF-8), pictures are
// handles:
//
//   - dialog templates in .rc resource scripts, laid out in dialog units that
//     are converted to pixels from the dialog font's metrics;
//   - numbered string tables in the languages of ui/languages.txt (English
//     and Polish), with the language chosen once at start from the user's
//     locale;
//   - CDialog with DoDataExchange / UpdateData, command and notify handlers,
//     modal runs, and creation as a child (for wizard pages);
//   - PostMessage from any thread, handled after the current handler, in
//     posting order; and for code on other threads that may outlive the
//     window (a search thread), a MessagePoster per window that posts the
//     same way and turns safely dead when the window goes;
//   - SetTimer / KillTimer, Sleep and the clock behind them, which tests
//     replace (ui_test.h) so that a 60 s timer runs in no time;
//   - the wait cursor, a message box, opening a web address, and the
//     controls the dialogs use: report list, IPv4 address field, progress
//     bar, static texts and pictures, buttons, edit fields.
//
// Blocking waits (Sleep) keep every window painted: while a handler sleeps,
// paint events are processed but user input and posted messages are held
// until the handler returns, as the platform would deliver them.
//
// Device texts are outside input: every control shows its text as plain
// text, never as markup.
//
// This header is what a dialog may use. Tests add ui_test.h (hooks, the
// manual clock, pumping, driving dialogs and controls as a user would);
// code of the Qt backend and its tools add qt/qt_ui.h (resource scripts,
// templates, dialog units).
#ifndef UI_UI_H
#define UI_UI_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "CString.h"

namespace ui {

namespace detail {
struct Backend;   // the backend's access to the windows' inside
struct Dispatch;  // the layer's own way to a dialog's commands (hooks_internal.h)
}  // namespace detail

// ---- basic types and numbers --------------------------------------------

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using DWORD = uint32_t;

// A rectangle or a size, in dialog units or pixels as stated.
struct Rect {
  int x = 0, y = 0, cx = 0, cy = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct Size {
  int cx = 0, cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Pictures: handles that the layer owns for the life of the process (shared
// resources, like the platform's shared icons); null when missing.
struct IconHandle;
struct BitmapHandle;
using HICON = IconHandle*;
using HBITMAP = BitmapHandle*;

constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_APP = 0x8000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// ---- language -------------------------------------------------------------

// A language of the string tables and templates: a row of the table of
// languages (ui/languages.txt), which every language choice, the preview,
// the tests and the scripts read, so that a language is added there and in
// the resource scripts alone.
struct Language {
  uint16_t id;              // the resource scripts' language identifier (1045)
  uint16_t primary;         // its primary language, the low 10 bits of a platform identifier (0x15)
  const char* locale;       // the toolkit's locale name ("pl_PL")
  const char* translation;  // Qt's translation file of its own texts ("qtbase_pl"); "" for none
  const char* tag;          // the short name of the scripts and tools ("pl")
};

// Every language, in the table's order; the first is the default.
std::span<const Language> Languages();
// The language users get whose own language has no row; templates and
// pictures missing in a language are taken from it.
const Language& DefaultLanguage();
// The row of a language identifier or of a tag; null when there is none.
const Language* FindLanguage(uint16_t id);
const Language* FindLanguageByTag(std::string_view tag);

// Two languages of the table by name, for tests that compare texts in one
// of them; the programs name none and choose among Languages().
constexpr uint16_t LANG_ENGLISH_US = 1033;
constexpr uint16_t LANG_POLISH = 1045;

// The language for a language identifier of the platform: the row whose
// primary language is the identifier's (its low 10 bits, any region), else
// the default.
uint16_t ChooseLanguage(uint16_t languageId);
// The language chosen from the user's default language (on Qt: the locale
// of LC_ALL, LC_MESSAGES, LANG, as Qt reads them).
uint16_t ChooseUserLanguage();

// The language every string, template and picture is loaded in from now on.
void SetThreadLanguage(uint16_t language);
uint16_t ThreadLanguage();

// SetThreadLanguage, and the toolkit's own texts (standard buttons and the
// like) in that language: Qt's translations, or the thread's UI language
// and locale on Windows.
void ApplyLanguage(uint16_t language);

// ---- program ----------------------------------------------------------------

struct ProgramInfo {
  const char* name = "";          // "Scoutra": caption of message boxes, application name
  const char* resourceName = "";  // "scoutra": the resource scripts' folder (Qt)
  int windowIconId = 0;           // icon for every window of the program (0: none)
};

// Starts the toolkit, loads the program's resources and runs initInstance
// (which runs the program's modal dialog); returns the exit status.
int RunProgram(int argc, char** argv, const ProgramInfo& info, const std::function<void()>& initInstance);

// ---- resources -------------------------------------------------------------

// CString::LoadString: sets target to string id of the current language and
// returns true; leaves target unchanged and returns false when that language
// has no text under id.
bool LoadString(CString& target, int id);
// The string, or an empty text when there is none.
CString LoadStringOrEmpty(int id);

// Pictures of the program's resources in the current language, else of
// any; null when missing. The layer owns them.
HBITMAP LoadBitmap(int id);
HICON LoadIcon(int id);
// The size in pixels of a picture (0, 0 for null).
Size GetBitmapSize(HBITMAP bitmap);

// printf-style formatting of a string-table format with the C rules
// (%lu, %u, %d, %s, %02x, %02X ...), done on the format's UTF-8 bytes; %s
// arguments are const char* texts in UTF-8 (bytes that are not valid UTF-8
// are shown as replacement characters). Numeric arguments follow the C
// promotion rules (pass unsigned long for %lu).
namespace detail {
CString FormatUtf8(const char* utf8Format, ...);
}
template <typename... Args>
CString FormatString(const CString& format, Args... args) {
  return detail::FormatUtf8(format.GetString(), args...);
}

// ---- clock -----------------------------------------------------------------

// Time for Sleep and window timers. The program uses the real clock.
class Clock {
 public:
  using TimerId = uint64_t;
  virtual ~Clock() = default;
  virtual int64_t NowMs() const = 0;
  // Blocks the calling handler for ms (see the top of this file).
  virtual void Sleep(uint32_t ms) = 0;
  // Calls fire every ms until stopped (window timers repeat until killed).
  virtual TimerId StartTimer(uint32_t ms, std::function<void()> fire) = 0;
  virtual void StopTimer(TimerId id) = 0;
};

// The real clock: monotonic time, the toolkit's timers, sleeps that keep
// painting. Tests install a manual one (ui_test.h).
Clock& RealClock();

Clock& GetClock();

// Sleep on the current clock.
void Sleep(uint32_t ms);

// ---- windows ---------------------------------------------------------------

class CDialog;

// Posts messages to one window from any thread. A window hands out its
// poster (CWnd::GetMessagePoster) while it exists; whoever holds one may
// keep it as long as it likes: when the window goes, the backend closes the
// poster, and from then on Post does nothing and returns false. A message
// posted before is delivered as CWnd::PostMessage's are (after the current
// handler, in posting order) or dropped with the window.
class MessagePoster {
 public:
  // post queues a message for the window; the backend supplies it.
  explicit MessagePoster(std::function<bool(UINT, WPARAM, LPARAM)> post) : post_(std::move(post)) {}
  MessagePoster(const MessagePoster&) = delete;
  MessagePoster& operator=(const MessagePoster&) = delete;
  // A poster that goes unclosed closes now, so its OnClose functions run.
  ~MessagePoster() { Close(); }

  // Queues message for the window; false when the window is gone or the
  // message could not be queued. Any thread.
  bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    std::lock_guard guard(lock_);
    return post_ && post_(message, wParam, lParam);
  }
  // Whether the window still exists (it may go right after).
  bool IsAlive() const {
    std::lock_guard guard(lock_);
    return static_cast<bool>(post_);
  }
  // Called by the backend as the window goes: when this returns, no post is
  // in progress and none will start, and the OnClose functions have run.
  void Close() {
    std::vector<std::function<void()>> closed;
    {
      std::lock_guard guard(lock_);
      post_ = nullptr;
      closed.swap(closed_);
    }
    for (const auto& f : closed) f();
  }
  // Calls closed once as the poster closes (the window goes), after posting
  // has stopped and without the poster's lock held, so it may wait for a
  // thread that is posting; at once when the poster is closed already. For
  // whoever must forget the window the moment it goes. User-interface
  // thread.
  void OnClose(std::function<void()> closed) {
    {
      std::lock_guard guard(lock_);
      if (post_) {
        closed_.push_back(std::move(closed));
        return;
      }
    }
    if (closed) closed();
  }

 private:
  mutable std::mutex lock_;
  std::function<bool(UINT, WPARAM, LPARAM)> post_;
  std::vector<std::function<void()>> closed_;
};

// A window: a window of the toolkit with an id, a handle, posted messages,
// timers. Controls are CWnd objects attached to the controls a template
// made.
class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The window's handle: on Windows its HWND, on Qt a value that no other
  // window of the process ever has; null before the window is made and
  // after it is gone.
  void* GetSafeHwnd() const;
  // The poster of this window (see MessagePoster); null before the window
  // is made and after it is gone. User-interface thread.
  std::shared_ptr<MessagePoster> GetMessagePoster() const;
  bool IsWindow() const;
  int GetDlgCtrlID() const;

  void SetWindowText(const CString& text);
  CString GetWindowText() const;
  void EnableWindow(bool enable = true);
  bool IsWindowEnabled() const;
  void ShowWindow(bool show = true);

  // Child control of a dialog by id; null when there is none.
  CWnd* GetDlgItem(int id) const;
  void SetDlgItemText(int id, const CString& text);
  CString GetDlgItemText(int id) const;

  void SetIcon(HICON icon, bool bigIcon);

  // Posts message to this window; callable from any thread. The message is
  // handled by the handler mapped with OnMessage, after the current handler
  // returns, in posting order. Messages for a destroyed window are dropped.
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Calls the message's handler now (user-interface thread only).
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Window timers: fire WM_TIMER (OnTimer) every ms until killed; setting an
  // id again restarts it.
  UINT_PTR SetTimer(UINT_PTR id, UINT ms);
  bool KillTimer(UINT_PTR id);

  void Invalidate(bool erase = true);
  void UpdateWindow();
  // Invalidate, erase and repaint at once.
  void RedrawWindow();
  void SetRedraw(bool redraw);

  // Lets go of the window (DDX_Control attaches control objects).
  void Detach();

 protected:
  // Message map: the handler for a message number.
  void OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);
  // Timer message; the default does nothing.
  virtual void OnTimer(UINT_PTR id);

  // Whether the window or one of its children has the keyboard focus.
  bool HasFocus() const;

 private:
  friend class CDialog;
  friend struct detail::Backend;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Dialog data exchange: one pass over all the fields of a dialog.
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;  // true: controls -> fields; false: fields -> controls
};

// A text field and the text of control id (static, edit, button).
void DDX_Text(CDataExchange* pDX, int id, CString& value);
// An int and the radio group that starts at firstId: 0 for the first button,
// 1 for the next, ...; -1 when none is checked (pushing -1 unchecks all).
void DDX_Radio(CDataExchange* pDX, int firstId, int& value);
// Binds a control object to control id (the first pass attaches it).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// A dialog made from a template.
class CDialog : public CWnd {
 public:
  explicit CDialog(int templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  int GetTemplateId() const;
  CWnd* GetParent() const;

  // Runs the dialog modally; returns the value given to EndDialog, or -1
  // when the template is missing.
  virtual intptr_t DoModal();
  // Ends a modal run (or, for a modeless dialog, records the result and
  // hides it).
  void EndDialog(intptr_t result);
  intptr_t GetResult() const;

  // Makes and shows the dialog's window without running it (modeless):
  // builds the controls, runs OnInitDialog. False when the template is
  // missing.
  bool Create();
  void DestroyWindow();

  // Moves all fields at once: true pulls the controls into the fields,
  // false pushes the fields into the controls.
  bool UpdateData(bool saveAndValidate = true);

  virtual bool OnInitDialog();  // base: UpdateData(false); returns true
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();       // base: UpdateData(true), EndDialog(IDOK)
  virtual void OnCancel();   // base: EndDialog(IDCANCEL)
  virtual void OnDestroy();  // window destruction; base does nothing

  // The pixel size of the template's client area.
  Size TemplatePixelSize() const;

 protected:
  // Message map for controls: a button click (BN_CLICKED) on id; the OK
  // command (id 1, Enter) and the cancel command (id 2, Escape, window
  // close) go to OnOK / OnCancel unless mapped here.
  void OnCommand(int id, std::function<void()> handler);
  // A notification from control id; code is NM_CLICK for a mouse click in a
  // list. The handler may set *result.
  void OnNotify(int id, int code, std::function<void(LRESULT* result)> handler);

 private:
  friend struct detail::Backend;
  friend struct detail::Dispatch;
  friend void DDX_Radio(CDataExchange* pDX, int firstId, int& value);
  // What the layer calls for the user's input (and tests through
  // ui_test.h): a control's command as its click would run it (BN_CLICKED;
  // the OK and cancel commands go to OnOK / OnCancel unless mapped); a
  // notification to its handler (the result it set, 0 without one);
  // Enter (the default button's command, the OK command without one,
  // nothing when that button is disabled).
  void SendCommand(int id);
  LRESULT SendNotify(int id, int code);
  void PressDefault();
  bool IsEnded() const;
  bool HasControl(int id) const;
  struct Impl;
  std::unique_ptr<Impl> dimpl_;
  // The message map (OnCommand, OnNotify), the same on every backend.
  std::map<int, std::function<void()>> m_commands;
  std::map<std::pair<int, int>, std::function<void(LRESULT*)>> m_notifies;
};

constexpr int NM_CLICK = -2;
// The list's selection or focus changed (by the mouse, the keyboard or the
// program).
constexpr int LVN_ITEMCHANGED = -101;

// ---- controls --------------------------------------------------------------

constexpr DWORD LVCFMT_LEFT = 0;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;
constexpr int LVNI_ALL = 0;
constexpr int LVNI_FOCUSED = 1;
constexpr int LVNI_SELECTED = 2;
constexpr UINT LVIS_FOCUSED = 1;
constexpr UINT LVIS_SELECTED = 2;

// Report-mode list: rows of text columns and one pointer of data per row.
class CListCtrl : public CWnd {
 public:
  int InsertColumn(int column, const CString& heading, DWORD format, int widthPixels);
  int InsertItem(int index, const CString& text);
  bool SetItemText(int item, int subItem, const CString& text);
  CString GetItemText(int item, int subItem) const;
  bool SetItemData(int item, void* data);
  void* GetItemData(int item) const;
  int GetItemCount() const;
  bool DeleteItem(int item);
  bool DeleteAllItems();
  // The first row after start (-1: from the top) in the state flags asks for.
  int GetNextItem(int start, int flags) const;
  bool SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  DWORD SetExtendedStyle(DWORD style);
  DWORD GetExtendedStyle() const;
  // Column headings and widths, for tests and layout.
  int GetColumnCount() const;
  CString GetColumnHeading(int column) const;
  int GetColumnWidth(int column) const;

 private:
  friend struct detail::Dispatch;
  // Selects row item as a mouse click would and sends NM_CLICK; item -1
  // clicks empty space (clears the selection). Tests: ui_test.h.
  void ClickItem(int item);
};

// IPv4 address field of four octets. Values are 32-bit with the first
// (leftmost) octet in the most significant byte; an empty part reads 0.
class CIPAddressCtrl : public CWnd {
 public:
  void SetAddress(DWORD address);
  void SetAddress(uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3);
  // Returns the number of non-empty parts.
  int GetAddress(DWORD& address) const;
  void ClearAddress();
  bool IsBlank() const;
};

class CProgressCtrl : public CWnd {
 public:
  void SetRange(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int SetPos(int pos);  // returns the previous position
  int GetPos() const;
  int SetStep(int step);
  int StepIt();
  int OffsetPos(int delta);
};

class CButton : public CWnd {
 public:
  bool GetCheck() const;
  void SetCheck(bool checked);

 private:
  friend struct detail::Dispatch;
  void Click();  // as a mouse click would (tests: ui_test.h)
};

class CEdit : public CWnd {
 public:
  // Limits a one-line field to maxBytes bytes of UTF-8 (what the commands
  // carry): typing stops there and a longer text is cut at a character.
  void LimitText(int maxBytes);
};

// Static text or picture.
class CStatic : public CWnd {
 public:
  void SetIcon(HICON icon);
  void SetBitmap(HBITMAP bitmap);
};

// The platform's standard icons for static pictures.
enum class StandardIcon { Information, Warning, Error, Question };
HICON LoadStandardIcon(StandardIcon which);

// Converts between the two forms of an IPv4 address: network byte order (as
// devices' records carry it) and the address field's form (first octet most significant).
uint32_t NetworkToFieldAddress(uint32_t network);
uint32_t FieldToNetworkAddress(uint32_t field);
// Dotted decimal of an address in network byte order.
CString DottedDecimal(uint32_t network);

// ---- shell -----------------------------------------------------------------

// The wait cursor, shown while it lives.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  // Ends the wait cursor now (the destructor then does nothing).
  void Restore();

 private:
  bool active_ = true;
};
void BeginWaitCursor();
void EndWaitCursor();
bool IsWaitCursorShown();

constexpr UINT MB_OK = 0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// A message box with an OK button, owned by owner, captioned caption.
int MessageBox(CWnd* owner, const CString& text, const CString& caption, UINT type = MB_OK);

// Opens a web address with the desktop's default handler. Only http and
// https addresses are opened.
bool OpenUrl(CWnd* owner, const CString& url);

// The program's name (caption of message boxes; RunProgram sets it).
CString ProgramName();

}  // namespace ui

#endif  // UI_UI_H
