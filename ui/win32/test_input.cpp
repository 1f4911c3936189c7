// test_input.cpp - user input for tests (ui_test.h) on the Windows backend:
// keys and clicks through the platform's input queue, the close request
// as the display driver posts it.
#include "ui_internal.h"

#include "ui_test.h"

#include <vector>

namespace ui::test {

namespace {

HWND g_closeTarget = nullptr;
HHOOK g_closeHook = nullptr;

// The display driver turns the window manager's close request into
// WM_SYSCOMMAND SC_CLOSE when the thread next reads its queue: behind what
// was posted before.
::LRESULT CALLBACK PostCloseOnNextRead(int code, ::WPARAM wParam, ::LPARAM lParam) {
  const ::LRESULT next = CallNextHookEx(g_closeHook, code, wParam, lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && g_closeTarget != nullptr) {
    ::PostMessageW(g_closeTarget, WM_SYSCOMMAND, SC_CLOSE, 0);
    g_closeTarget = nullptr;
    UnhookWindowsHookEx(g_closeHook);
    g_closeHook = nullptr;
  }
  return next;
}

INPUT Key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

INPUT Mouse(DWORD flags, POINT at) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  in.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
  return in;
}

}  // namespace

void QueueUserInput(CWnd& window, UserInput input) {
  HWND hwnd = detail::Backend::Hwnd(window);
  if (hwnd == nullptr) return;
  HWND top = GetAncestor(hwnd, GA_ROOT);
  SetForegroundWindow(top);
  std::vector<INPUT> inputs;
  switch (input) {
    case UserInput::CancelButton: {
      HWND button = ::GetDlgItem(top, IDCANCEL);
      if (button == nullptr) return;
      RECT r{};
      GetWindowRect(button, &r);
      const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      inputs = {Mouse(MOUSEEVENTF_MOVE, at), Mouse(MOUSEEVENTF_LEFTDOWN, at), Mouse(MOUSEEVENTF_LEFTUP, at)};
      break;
    }
    case UserInput::Escape: inputs = {Key(VK_ESCAPE, false), Key(VK_ESCAPE, true)}; break;
    case UserInput::AltF4:
      inputs = {Key(VK_MENU, false), Key(VK_F4, false), Key(VK_F4, true), Key(VK_MENU, true)};
      break;
    case UserInput::CloseBox:
      g_closeTarget = top;
      if (g_closeHook == nullptr)
        g_closeHook = SetWindowsHookExW(WH_GETMESSAGE, PostCloseOnNextRead, nullptr, GetCurrentThreadId());
      return;
  }
  SendInput(static_cast<::UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

Rect ScreenRect(const CWnd& window) {
  RECT r{};
  if (HWND hwnd = detail::Backend::Hwnd(window)) GetWindowRect(hwnd, &r);
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace ui::test
