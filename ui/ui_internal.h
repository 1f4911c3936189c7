// ui_internal.h - pieces shared by the files of the windowing layer.
#ifndef UI_UI_INTERNAL_H
#define UI_UI_INTERNAL_H

#include <QString>
#include <QAbstractButton>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ui.h"

namespace ui::detail {

// ---- classic style values ---------------------------------------------------

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_HSCROLL = 0x00100000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;

constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_BLACKRECT = 0x4;
constexpr DWORD SS_WHITEFRAME = 0x9;
constexpr DWORD SS_SIMPLE = 0xB;
constexpr DWORD SS_LEFTNOWORDWRAP = 0xC;
constexpr DWORD SS_BITMAP = 0xE;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
constexpr DWORD SS_ETCHEDVERT = 0x11;
constexpr DWORD SS_ETCHEDFRAME = 0x12;
constexpr DWORD SS_REALSIZECONTROL = 0x40;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_NOTIFY = 0x100;
constexpr DWORD SS_CENTERIMAGE = 0x200;
constexpr DWORD SS_SUNKEN = 0x1000;

constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_MULTILINE = 0x2000;

constexpr DWORD ES_CENTER = 0x1;
constexpr DWORD ES_RIGHT = 0x2;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_UPPERCASE = 0x8;
constexpr DWORD ES_LOWERCASE = 0x10;
constexpr DWORD ES_PASSWORD = 0x20;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

constexpr DWORD LVS_TYPEMASK = 0x3;
constexpr DWORD LVS_REPORT = 0x1;
constexpr DWORD LVS_SINGLESEL = 0x4;
constexpr DWORD LVS_SHOWSELALWAYS = 0x8;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;

constexpr DWORD PBS_VERTICAL = 0x4;

constexpr DWORD WS_EX_CLIENTEDGE = 0x200;
constexpr DWORD WS_EX_STATICEDGE = 0x20000;

// The value of a style name of the resource scripts (WS_*, WS_EX_*, DS_*,
// SS_*, BS_*, ES_*, LVS_*, PBS_*); false when the name is unknown.
bool LookUpStyleName(const QString& name, DWORD* value);

// ---- resource scripts --------------------------------------------------------

struct ParsedScript {
  std::vector<DialogTemplate> dialogs;
  // (id, language) -> text
  std::vector<std::tuple<int, uint16_t, QString>> strings;
  // (id, language, path)
  std::vector<std::tuple<int, uint16_t, QString>> icons;
  std::vector<std::tuple<int, uint16_t, QString>> bitmaps;
};

// Parses a resource script; fileName is used in error texts, baseDir to
// resolve the files that ICON and BITMAP name.
bool ParseScript(const QString& text, const QString& fileName, const QString& baseDir, ParsedScript* out,
                 QString* error);

// ---- control texts -------------------------------------------------------------

// The text a static control shows for a template text: "&x" marks a mnemonic
// (dropped), "&&" is one "&".
QString StripMnemonics(const QString& text);

// Reads and writes the text of any control widget or window the layer makes.
void SetWidgetText(QWidget* widget, const QString& text);
QString GetWidgetText(const QWidget* widget);

// The control id a template gave a widget, or -1.
int WidgetControlId(const QWidget* widget);
void SetWidgetControlId(QWidget* widget, int id);
// The template style of a control widget.
DWORD WidgetStyle(const QWidget* widget);

// The widget of a new control (no geometry yet), or null for an unknown
// class.
QWidget* CreateControlWidget(const ControlTemplate& control, QWidget* parent, const QFont& font);

// A program-side object of the right class (CButton, CListCtrl, ...) for a
// control widget, not yet attached.
std::unique_ptr<CWnd> MakeControlObject(QWidget* control);
// Checks or unchecks a button, also the checked radio button of a group.
void SetButtonCheck(QAbstractButton* button, bool checked);

// The dialog a control widget belongs to (its nearest dialog ancestor).
CDialog* OwningDialog(const QWidget* widget);
// Tells the owning dialog of a control about a click (BN_CLICKED) or a
// notification.
void SendCommandFromControl(QWidget* control);
void SendNotifyFromControl(QWidget* control, int code);

// ---- messages ------------------------------------------------------------------

// Queues a message for the window with the handle value; any thread.
bool QueueMessage(uint64_t window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues WM_TIMER for (window, id) unless one is already waiting.
void QueueTimerMessage(uint64_t window, UINT_PTR id);
// Drops a waiting WM_TIMER of (window, id).
void DropTimerMessage(uint64_t window, UINT_PTR id);

// Handles the posted messages that wait now (not timers, and not what their
// handlers post), unless a sleeping handler holds them; called before user
// input is delivered, because the platform hands out posted messages before
// input. Input itself still waits while a handler runs. Returns whether any
// was handled.
bool DispatchPostedBeforeInput();
// Installs the hook that calls DispatchPostedBeforeInput ahead of every
// input event (once per application object).
void EnsureInputOrder();

// Window handles: every window the layer knows gets a handle value that is
// never used again.
uint64_t NewWindowHandle();
void RegisterWindowHandle(uint64_t handle, CWnd* window);
void UnregisterWindowHandle(uint64_t handle);

// Window timers, kept per handle so that SetClock can move them.
UINT_PTR StartWindowTimer(uint64_t window, UINT_PTR id, UINT ms);
bool StopWindowTimer(uint64_t window, UINT_PTR id);
void StopAllWindowTimers(uint64_t window);
bool IsWindowTimerRunning(uint64_t window, UINT_PTR id);

// Sleep bracket: while held, posted and timer messages wait.
void HoldMessages();
void ReleaseMessages();

// ---- screenshots ------------------------------------------------------------------

// Called when the layer shows a dialog window or builds a child dialog; with
// UI_AUTOGRAB set, arranges the grab.
void NoteDialogShown(QWidget* window, int templateId, bool childPage);
// Installs the watch for the first top-level window (UI_AUTOGRAB without
// UI_AUTOGRAB_DIALOG).
void EnsureAutoGrabWatch();

}  // namespace ui::detail

#endif  // UI_UI_INTERNAL_H
