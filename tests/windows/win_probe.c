/* win_probe.c - looks at the windows of another program under Wine for the
 * real-input runs (real_input_test.sh), which move the pointer and type with
 * xdotool and use this program to find where to click and what the windows
 * then show. Positions are screen pixels of the Windows desktop.
 *
 *   win_probe window TITLE [WAIT_MS]  a shown top-level window of that title:
 *                                     "left top right bottom" of it, then of
 *                                     its owner (0 0 0 0 without one)
 *   win_probe gone TITLE [WAIT_MS]    succeeds once no shown window has it
 *                                     (or the desktop has ended)
 *   win_probe control TITLE ID        the centre "x y" of the shown control ID
 *                                     of the window (its pages included)
 *   win_probe rect TITLE ID           "left top right bottom" of that control
 *   win_probe text TITLE ID           the control's text
 *   win_probe rows TITLE ID           a list view's rows, a line each,
 *                                     columns 0 to 3 between tabs
 *   win_probe closebox TITLE          the centre "x y" of the close box (from
 *                                     the window's hit tests; fails when it
 *                                     does not answer them within a second)
 *   win_probe workarea                "left top right bottom" of the work area
 *
 * With WIN_PROBE_DESKTOP set, it looks at the windows of that desktop (the
 * name given to Wine's virtual desktop, explorer /desktop=NAME,WxH).
 * Exits 1 (and says why on stderr) when the window or control is not there. */
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

struct find {
  const wchar_t* title;
  HWND found;
};

static BOOL CALLBACK FindTop(HWND hwnd, LPARAM param) {
  struct find* f = (struct find*)param;
  wchar_t text[256];
  if (!IsWindowVisible(hwnd)) return TRUE;
  if (GetWindowTextW(hwnd, text, 256) <= 0 || wcscmp(text, f->title) != 0) return TRUE;
  f->found = hwnd;
  return FALSE;
}

static HWND TopWindow(const wchar_t* title, int waitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    struct find f = {title, NULL};
    EnumWindows(FindTop, (LPARAM)&f);
    if (f.found != NULL || (int)(GetTickCount() - start) >= waitMs) return f.found;
    Sleep(50);
  }
}

struct control {
  int id;
  HWND found;
};

static BOOL CALLBACK FindControl(HWND hwnd, LPARAM param) {
  struct control* c = (struct control*)param;
  if (GetDlgCtrlID(hwnd) != c->id || !IsWindowVisible(hwnd)) return TRUE;
  c->found = hwnd;
  return FALSE;
}

static wchar_t* Wide(const char* s) {
  static wchar_t buffer[512];
  MultiByteToWideChar(CP_UTF8, 0, s, -1, buffer, 512);
  return buffer;
}

static void PrintUtf8(const wchar_t* s) {
  char out[4096];
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out, sizeof out, NULL, NULL);
  fputs(out, stdout);
}

static int Fail(const char* what, const char* title) {
  fprintf(stderr, "win_probe: %s \"%s\"\n", what, title);
  return 1;
}

static void PrintRect(HWND hwnd) {
  RECT r = {0, 0, 0, 0};
  if (hwnd != NULL) GetWindowRect(hwnd, &r);
  printf("%ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
}

/* A list view's rows, read through memory of the list's process. */
static int PrintRows(HWND list) {
  DWORD pid = 0;
  HANDLE process;
  LVITEMW* remote;
  int count, row, column;
  GetWindowThreadProcessId(list, &pid);
  process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (process == NULL) return Fail("cannot open the process of the list of", "");
  remote = (LVITEMW*)VirtualAllocEx(process, NULL, sizeof(LVITEMW) + 512 * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE);
  count = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  for (row = 0; row < count; ++row) {
    for (column = 0; column < 4; ++column) {
      LVITEMW item;
      wchar_t text[512];
      SIZE_T done = 0;
      memset(&item, 0, sizeof item);
      item.iSubItem = column;
      item.pszText = (wchar_t*)(remote + 1);
      item.cchTextMax = 511;
      text[0] = 0;
      WriteProcessMemory(process, remote, &item, sizeof item, &done);
      SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)remote);
      ReadProcessMemory(process, remote + 1, text, sizeof text - sizeof(wchar_t), &done);
      text[511] = 0;
      if (column > 0) fputs("\t", stdout);
      PrintUtf8(text);
    }
    fputs("\n", stdout);
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return 0;
}

/* The window's answer to a hit test at screen point x, y; NO_ANSWER when it
 * does not answer within a second (its thread reads no messages). */
#define NO_ANSWER ((LRESULT)0x10000)
static LRESULT HitTest(HWND hwnd, long x, long y) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_NORMAL, 1000, &answer)) return NO_ANSWER;
  return (LRESULT)answer;
}

/* The close box: a coarse search of the frame's top right corner for a
 * point that hits it, then its extent across and down from there. A few
 * dozen hit tests, so the answer comes at once from a program that reads
 * its messages. */
static int CloseBox(HWND hwnd, const char* title) {
  RECT r;
  long x, y, left, right, top, bottom;
  LRESULT hit = HTNOWHERE;
  GetWindowRect(hwnd, &r);
  for (y = r.top + 2; y < r.top + 60 && y < r.bottom && hit != HTCLOSE; y += 4) {
    for (x = r.right - 3; x > r.right - 120 && x > r.left && hit != HTCLOSE; x -= 4) {
      hit = HitTest(hwnd, x, y);
      if (hit == NO_ANSWER) return Fail("no answer to a hit test within a second from", title);
    }
  }
  if (hit != HTCLOSE) return Fail("no close box on", title);
  x += 4;
  y -= 4;
  for (left = x; left > r.left && HitTest(hwnd, left - 1, y) == HTCLOSE; --left) {
  }
  for (right = x; right < r.right && HitTest(hwnd, right + 1, y) == HTCLOSE; ++right) {
  }
  x = (left + right) / 2;
  for (top = y; top > r.top && HitTest(hwnd, x, top - 1) == HTCLOSE; --top) {
  }
  for (bottom = y; bottom < r.bottom && HitTest(hwnd, x, bottom + 1) == HTCLOSE; ++bottom) {
  }
  printf("%ld %ld\n", x, (top + bottom) / 2);
  return 0;
}

int main(int argc, char** argv) {
  const char* command = argc > 1 ? argv[1] : "";
  const char* desktop = getenv("WIN_PROBE_DESKTOP");
  wchar_t title[512];
  HWND top;
  if (desktop != NULL && *desktop != 0) {
    HDESK d = OpenDesktopW(Wide(desktop), 0, FALSE, GENERIC_ALL);
    if (d == NULL || !SetThreadDesktop(d)) {
      /* The desktop ends with its last window: nothing is shown there. */
      if (d == NULL && strcmp(command, "gone") == 0) return 0;
      return Fail("cannot open the desktop", desktop);
    }
  }
  if (strcmp(command, "workarea") == 0) {
    RECT r;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    return 0;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: win_probe window|gone|control|rect|text|rows|closebox TITLE [ID|WAIT_MS]\n");
    return 2;
  }
  wcscpy(title, Wide(argv[2]));
  if (strcmp(command, "window") == 0 || strcmp(command, "gone") == 0) {
    const int waitMs = argc > 3 ? atoi(argv[3]) : 0;
    if (strcmp(command, "gone") == 0) {
      const DWORD start = GetTickCount();
      while (TopWindow(title, 0) != NULL) {
        if ((int)(GetTickCount() - start) >= waitMs) return Fail("still shown:", argv[2]);
        Sleep(50);
      }
      return 0;
    }
    top = TopWindow(title, waitMs);
    if (top == NULL) return Fail("no window", argv[2]);
    PrintRect(top);
    fputs(" ", stdout);
    PrintRect(GetWindow(top, GW_OWNER));
    fputs("\n", stdout);
    return 0;
  }
  top = TopWindow(title, 0);
  if (top == NULL) return Fail("no window", argv[2]);
  if (strcmp(command, "closebox") == 0) return CloseBox(top, argv[2]);
  if (argc < 4) return 2;
  {
    struct control c = {atoi(argv[3]), NULL};
    RECT r;
    EnumChildWindows(top, FindControl, (LPARAM)&c);
    if (c.found == NULL) return Fail("no such control shown in", argv[2]);
    GetWindowRect(c.found, &r);
    if (strcmp(command, "control") == 0) {
      printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    } else if (strcmp(command, "rect") == 0) {
      printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    } else if (strcmp(command, "text") == 0) {
      wchar_t text[2048];
      text[0] = 0;
      SendMessageW(c.found, WM_GETTEXT, 2048, (LPARAM)text);
      PrintUtf8(text);
      fputs("\n", stdout);
    } else if (strcmp(command, "rows") == 0) {
      return PrintRows(c.found);
    } else {
      return 2;
    }
  }
  return 0;
}
