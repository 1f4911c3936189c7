// shell.cpp - the Windows backend's clocks, sleeps, window timers and
// pumping; string and picture resources in the thread's language; the wait
// cursor, the message box, the shell's open of a web address; the program's
// start.
#include "ui_win32.h"

#include "hooks_internal.h"
#include "manual_clock_impl.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <map>
#include <mutex>
#include <utility>

namespace ui {

namespace {

// ---- clocks -------------------------------------------------------------------------

// Paint messages and messages other threads send: input waits in the
// queue, posted messages too, until the handler that sleeps returns, as with
// the platform's own Sleep, but the windows stay painted and answer what
// other programs ask with SendMessage (a hit test, a window's text) at once,
// not only after the sleep.
void PaintFor(::DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    // PeekMessage delivers the messages sent to the thread first.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_PAINT | QS_SENDMESSAGE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

class RealClockImpl : public Clock {
 public:
  int64_t NowMs() const override { return static_cast<int64_t>(GetTickCount64()); }
  void Sleep(uint32_t ms) override { PaintFor(ms); }
  TimerId StartTimer(uint32_t ms, std::function<void()> fire) override {
    std::lock_guard<std::mutex> lock(mu_);
    const UINT_PTR id = ::SetTimer(nullptr, 0, ms, &RealClockImpl::Fire);
    fires_[id] = std::move(fire);
    return id;
  }
  void StopTimer(TimerId id) override {
    ::KillTimer(nullptr, static_cast<UINT_PTR>(id));
    std::lock_guard<std::mutex> lock(mu_);
    fires_.erase(static_cast<UINT_PTR>(id));
  }

 private:
  static void CALLBACK Fire(HWND, UINT, UINT_PTR id, ::DWORD) {
    std::function<void()> fire;
    {
      RealClockImpl& self = static_cast<RealClockImpl&>(RealClock());
      std::lock_guard<std::mutex> lock(self.mu_);
      auto it = self.fires_.find(id);
      if (it == self.fires_.end()) return;
      fire = it->second;
    }
    fire();
  }
  std::mutex mu_;
  std::map<UINT_PTR, std::function<void()>> fires_;
};

std::atomic<Clock*> g_clock{nullptr};

// Timers of windows on the replaceable clock (tests): (window, id) -> the
// clock's timer.
struct ManualWindowTimer {
  Clock* clock;
  Clock::TimerId clockId;
};
std::map<std::pair<HWND, UINT_PTR>, ManualWindowTimer>& ManualTimers() {
  static std::map<std::pair<HWND, UINT_PTR>, ManualWindowTimer> timers;
  return timers;
}
std::map<std::pair<HWND, UINT_PTR>, UINT>& RealTimers() {
  static std::map<std::pair<HWND, UINT_PTR>, UINT> timers;
  return timers;
}

int g_waitDepth = 0;

}  // namespace

Clock& RealClock() {
  static RealClockImpl clock;
  return clock;
}

Clock& GetClock() {
  Clock* c = g_clock.load();
  return c != nullptr ? *c : RealClock();
}

void SetClock(Clock* clock) { g_clock.store(clock); }

// ---- manual clock ---------------------------------------------------------------------

// Its time and timers are in window_common.cpp; Sleep and the end are the
// backend's.

ManualClock::~ManualClock() {
  if (g_clock.load() == this) SetClock(nullptr);
}

void ManualClock::Sleep(uint32_t ms) {
  impl_->sleeps.push_back(ms);
  if (onSleep) onSleep(ms);
  Advance(ms);
}

// ---- window timers ----------------------------------------------------------------------

namespace detail {

UINT_PTR StartWindowTimer(HWND window, UINT_PTR id, UINT ms) {
  StopWindowTimer(window, id);
  Clock& clock = GetClock();
  if (&clock == &RealClock()) {
    RealTimers()[{window, id}] = ms;
    return ::SetTimer(window, id, ms, nullptr);
  }
  const Clock::TimerId clockId = clock.StartTimer(ms, [window, id] {
    // At most one tick waits, as with the platform's timers.
    MSG msg;
    if (!PeekMessageW(&msg, window, WM_TIMER, WM_TIMER, PM_NOREMOVE) || msg.wParam != id)
      ::PostMessageW(window, WM_TIMER, id, 0);
  });
  ManualTimers()[{window, id}] = ManualWindowTimer{&clock, clockId};
  return id == 0 ? 1 : id;
}

bool StopWindowTimer(HWND window, UINT_PTR id) {
  bool stopped = false;
  if (RealTimers().erase({window, id}) != 0) {
    ::KillTimer(window, id);
    stopped = true;
  }
  auto it = ManualTimers().find({window, id});
  if (it != ManualTimers().end()) {
    it->second.clock->StopTimer(it->second.clockId);
    ManualTimers().erase(it);
    stopped = true;
  }
  return stopped;
}

void StopAllWindowTimers(HWND window) {
  std::vector<UINT_PTR> ids;
  for (const auto& [key, ms] : RealTimers())
    if (key.first == window) ids.push_back(key.second);
  for (const auto& [key, t] : ManualTimers())
    if (key.first == window) ids.push_back(key.second);
  for (UINT_PTR id : ids) StopWindowTimer(window, id);
}

bool IsWindowTimerRunning(HWND window, UINT_PTR id) {
  return RealTimers().count({window, id}) != 0 || ManualTimers().count({window, id}) != 0;
}

}  // namespace detail

// ---- pumping -------------------------------------------------------------------------------

namespace {
void DispatchOne(MSG& msg) {
  HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (top != nullptr &&
      (SheetCurrentPage(top) != nullptr ? SheetIsDialogMessage(top, &msg) : IsDialogMessageW(top, &msg)))
    return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}
}  // namespace

void PumpMessages() {
  MSG msg;
  for (int round = 0; round < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++round) DispatchOne(msg);
}

bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
  for (;;) {
    PumpMessages();
    if (done()) return true;
    if (GetTickCount64() >= end) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

// ---- language and resources ---------------------------------------------------------------

uint16_t ChooseUserLanguage() { return ChooseLanguage(GetUserDefaultLangID()); }

void ApplyLanguage(uint16_t language) {
  SetThreadLanguage(language);
  SetThreadUILanguage(language);
  SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
}

bool LoadString(CString& target, int id) {
  // The string block of the thread's language; an empty entry is no text.
  HINSTANCE module = GetModuleHandleW(nullptr);
  HRSRC found =
      FindResourceExW(module, MAKEINTRESOURCEW(6) /* RT_STRING */, MAKEINTRESOURCEW(static_cast<unsigned>(id) / 16 + 1),
                      static_cast<LANGID>(ThreadLanguage()));
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* p = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
  if (p == nullptr) return false;
  for (int i = 0; i < id % 16; ++i) p += 1 + *p;
  if (*p == 0) return false;
  target = detail::Utf8(p + 1, *p);
  return true;
}

CString LoadStringOrEmpty(int id) {
  CString text;
  LoadString(text, id);
  return text;
}

namespace {
// The pictures the layer loaded, kept for the process's life: by id, and
// the id of each (of its picture for the screen's DPI too).
std::map<int, HBITMAP>& LoadedBitmaps() {
  static std::map<int, HBITMAP> loaded;
  return loaded;
}
std::map<HBITMAP, int>& BitmapIds() {
  static std::map<HBITMAP, int> ids;
  return ids;
}
HBITMAP LoadBitmapResource(const wchar_t* name) {
  return reinterpret_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}
}  // namespace

// On a screen of more than 96 dots per inch, the picture made for the
// nearest scale (BMP<id>_<percent>, 125 to 200 %, made by the build from a
// drawing twice as large), else the picture itself.
HBITMAP LoadBitmap(int id) {
  auto it = LoadedBitmaps().find(id);
  if (it != LoadedBitmaps().end()) return it->second;
  const int percent = MulDiv(detail::WindowDpi(nullptr), 100, 96);
  int best = 100;
  for (int scale : {125, 150, 175, 200})
    if (std::abs(scale - percent) < std::abs(best - percent)) best = scale;
  HBITMAP bitmap = nullptr;
  if (best != 100) {
    const std::wstring name = L"BMP" + std::to_wstring(id) + L"_" + std::to_wstring(best);
    bitmap = LoadBitmapResource(name.c_str());
  }
  if (bitmap == nullptr) bitmap = LoadBitmapResource(MAKEINTRESOURCEW(id));
  if (bitmap != nullptr) {
    LoadedBitmaps()[id] = bitmap;
    BitmapIds()[bitmap] = id;
  }
  return bitmap;
}

HBITMAP detail::UnscaledBitmap(HBITMAP bitmap) {
  auto it = BitmapIds().find(bitmap);
  if (it == BitmapIds().end()) return bitmap;
  static std::map<int, HBITMAP> unscaled;
  HBITMAP& picture = unscaled[it->second];
  if (picture == nullptr) picture = LoadBitmapResource(MAKEINTRESOURCEW(it->second));
  return picture != nullptr ? picture : bitmap;
}

HICON LoadIcon(int id) {
  HANDLE image =
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
  return reinterpret_cast<HICON>(image);
}

Size GetBitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(reinterpret_cast<::HBITMAP>(bitmap), sizeof info, &info) == 0) return {};
  return Size{info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

HICON LoadStandardIcon(StandardIcon which) {
  LPCWSTR name = IDI_INFORMATION;
  switch (which) {
    case StandardIcon::Information: name = IDI_INFORMATION; break;
    case StandardIcon::Warning: name = IDI_WARNING; break;
    case StandardIcon::Error: name = IDI_ERROR; break;
    case StandardIcon::Question: name = IDI_QUESTION; break;
  }
  return reinterpret_cast<HICON>(LoadIconW(nullptr, name));
}

// ---- wait cursor, message box, web address -----------------------------------------------------

void BeginWaitCursor() {
  if (g_waitDepth++ == 0) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void EndWaitCursor() {
  if (g_waitDepth == 0) return;
  if (--g_waitDepth == 0) {
    POINT at;
    GetCursorPos(&at);
    SetCursorPos(at.x, at.y);  // the window under the cursor sets its own again
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
}

bool IsWaitCursorShown() { return g_waitDepth > 0; }

int MessageBox(CWnd* owner, const CString& text, const CString& caption, UINT type) {
  const CString title = caption.IsEmpty() ? ProgramName() : caption;
  if (detail::TheMessageBoxHook()) {
    MessageBoxHook hook = detail::TheMessageBoxHook();
    return hook(text, title);
  }
  HWND parent = owner ? detail::Backend::Hwnd(*owner) : nullptr;
  // The box shows the arrow, also during a wait.
  const int depth = g_waitDepth;
  g_waitDepth = 0;
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  const int result = MessageBoxW(parent, detail::Wide(text).c_str(), detail::Wide(title).c_str(), type);
  g_waitDepth = depth;
  if (depth > 0) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return result;
}

bool OpenUrl(CWnd* owner, const CString& url) {
  // Only http and https addresses with a host: the address is made from a
  // device's answer.
  const std::string& u = url.str();
  std::string lower;
  for (char c : u) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  size_t hostStart = 0;
  if (lower.rfind("http://", 0) == 0) {
    hostStart = 7;
  } else if (lower.rfind("https://", 0) == 0) {
    hostStart = 8;
  } else {
    return false;
  }
  if (hostStart >= u.size() || u[hostStart] == '/' || u.find_first_of(" \"<>\\^`{|}", 0) != std::string::npos)
    return false;
  if (detail::TheOpenUrlHook()) {
    OpenUrlHook hook = detail::TheOpenUrlHook();
    return hook(url);
  }
  HWND parent = owner ? detail::Backend::Hwnd(*owner) : nullptr;
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(parent, L"open", detail::Wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

CString ProgramName() { return detail::TheProgramName(); }

// ---- the program -------------------------------------------------------------------------------

namespace {
int g_programIconId = 0;
}  // namespace

void detail::SetProgramIcon(HWND window) {
  if (g_programIconId == 0) return;
  HINSTANCE module = GetModuleHandleW(nullptr);
  for (const auto& [which, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    const int size = GetSystemMetrics(metric);
    HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(g_programIconId), IMAGE_ICON, size, size, LR_SHARED);
    if (icon != nullptr) ::SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
  }
}

int RunProgram(int, char**, const ProgramInfo& info, const std::function<void()>& initInstance) {
  g_programIconId = info.windowIconId;
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  SetProgramName(info.name);
  initInstance();
  return 0;
}

}  // namespace ui
