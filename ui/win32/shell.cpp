// shell.cpp - the Windows backend's language choice, the wait cursor, the
// message box, the shell's open of a web address, the standard icons.
#include "ui_internal.h"

#include "hooks_internal.h"

#include <shellapi.h>

#include <string>

namespace ui {

namespace {
int g_waitDepth = 0;
}  // namespace

// ---- language ---------------------------------------------------------------

uint16_t ChooseUserLanguage() { return ChooseLanguage(GetUserDefaultLangID()); }

void ApplyLanguage(uint16_t language) {
  SetThreadLanguage(language);
  SetThreadUILanguage(language);
  SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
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

}  // namespace ui
