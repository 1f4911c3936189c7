// shell.cpp - the null backend's wait cursor (a count), message boxes (the
// hook's answer, else the text on the standard error and OK), web addresses
// (checked, then the hook's answer; nothing is opened), standard icons, the
// program name.
#include <cstdio>
#include <string>

#include "hooks_internal.h"
#include "ui_internal.h"

namespace ui {

namespace {
int g_waitDepth = 0;
}  // namespace

void BeginWaitCursor() { ++g_waitDepth; }

void EndWaitCursor() {
  if (g_waitDepth > 0) --g_waitDepth;
}

bool IsWaitCursorShown() { return g_waitDepth > 0; }

int MessageBox(CWnd*, const CString& text, const CString& caption, UINT) {
  const CString title = caption.IsEmpty() ? ProgramName() : caption;
  if (detail::TheMessageBoxHook()) {
    MessageBoxHook hook = detail::TheMessageBoxHook();
    return hook(text, title);
  }
  std::fprintf(stderr, "%s: %s\n", title.GetString(), text.GetString());
  return IDOK;
}

bool OpenUrl(CWnd*, const CString& url) {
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
  return false;  // no desktop to open it
}

CString ProgramName() { return detail::TheProgramName(); }

HICON LoadStandardIcon(StandardIcon which) {
  static IconHandle icons[4] = {{"information"}, {"warning"}, {"error"}, {"question"}};
  return &icons[static_cast<int>(which)];
}

}  // namespace ui
