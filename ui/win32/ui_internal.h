// ui_internal.h - what the files of the Windows backend share.
//
// The layer's header comes first: the platform's headers define many of its
// names (IDOK, MessageBox, LoadString, SendMessage ...) as macros. The
// layer's own values that the backend needs by name are copied before the
// platform's headers, and the function-name macros are undone after them.
#ifndef UI_WIN32_UI_INTERNAL_H
#define UI_WIN32_UI_INTERNAL_H

#include <string>

#include "PropertySheet.h"
#include "ui.h"

namespace ui::detail {
inline constexpr int kListItemChanged = ui::LVN_ITEMCHANGED;
inline constexpr int kListClick = ui::NM_CLICK;
}  // namespace ui::detail

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#undef SetWindowText
#undef GetWindowText
#undef SendMessage
#undef PostMessage
#undef LoadString
#undef LoadIcon
#undef LoadBitmap
#undef MessageBox
#undef GetClassName
#undef CreateDialog
#undef SetDlgItemText
#undef GetDlgItemText

// The property sheet's messages (its macros name SendMessage, undone above).
inline HWND SheetCurrentPage(HWND sheet) {
  return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}
inline bool SheetIsDialogMessage(HWND sheet, MSG* msg) {
  return SendMessageW(sheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}
inline int SheetPageIndex(HWND sheet, HWND page) {
  return static_cast<int>(SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0));
}

namespace ui::detail {

std::wstring Wide(const CString& text);
// length -1: up to the NUL.
CString Utf8(const wchar_t* text, int length);

// A window's text, and the name of its class.
CString WindowText(HWND hwnd);
std::wstring ClassOf(HWND hwnd);

// Cuts an edit field's text to the field's limit in bytes (CEdit::LimitText).
void EnforceByteLimit(HWND edit);
// Forgets the limits of the edit fields of a dialog that goes.
void ForgetByteLimits(HWND dialog);

// The list's custom drawing (NM_CUSTOMDRAW of a list view): note rows
// across the whole row.
LRESULT DrawListRow(NMLVCUSTOMDRAW* draw);

// Lets every octet of the dialog's address controls fit its field.
void FitAddressFields(HWND dialog);

// Dots per inch of a window (its monitor's, for a per-monitor aware
// program), and of the screen when no window is given. The layer's pixel
// sizes (list columns) are pixels at 96 dots per inch.
int WindowDpi(HWND window);

// The picture a LoadBitmap picture was made from, at 100 %.
HBITMAP UnscaledBitmap(HBITMAP bitmap);

// Rescales the columns of the dialog's list views to the DPI they now have
// (after the window moved to a screen of another DPI).
void RescaleListColumns(HWND dialog);

// Moves a top-level window where it opens (placement.h): centred over its
// owner's top-level window, or on the work area; off what an owning page
// shows.
void PlaceTopLevel(HWND window, HWND owner);

// Gives a top-level window the program's icon (ProgramInfo::windowIconId),
// when it has one, in the title bar and the task bar.
void SetProgramIcon(HWND window);

// The dialog template of the thread's language, else English, else any.
const DLGTEMPLATE* FindDialogTemplate(int id);

struct Backend {
  static HWND Hwnd(const CWnd& window);
  static void Attach(CWnd& window, HWND hwnd, int id);
  static CWnd* FromHwnd(HWND hwnd);
  static bool HasHandler(const CWnd& window, UINT message);
  // A dialog's share of its dialog procedure; *handled is what the
  // procedure returns.
  static bool DispatchDialog(CDialog& dialog, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* handled);
};

// Window timers: the platform's own on the real clock (a restarted or killed
// timer never delivers an earlier tick), timers of the replaceable clock
// otherwise.
UINT_PTR StartWindowTimer(HWND window, UINT_PTR id, UINT ms);
bool StopWindowTimer(HWND window, UINT_PTR id);
void StopAllWindowTimers(HWND window);
bool IsWindowTimerRunning(HWND window, UINT_PTR id);

}  // namespace ui::detail

#endif  // UI_WIN32_UI_INTERNAL_H
