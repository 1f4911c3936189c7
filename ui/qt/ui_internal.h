// ui_internal.h - pieces shared by the files of the windowing layer.
#ifndef UI_UI_INTERNAL_H
#define UI_UI_INTERNAL_H

#include <QString>
#include <QAbstractButton>
#include <QWidget>

class QKeyEvent;

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "PropertySheet.h"
#include "message_queue.h"
#include "qt_ui.h"
#include "resource_script.h"
#include "ui.h"

namespace ui::detail {

// The backend's access to the inside of the layer's windows.
struct Backend {
  static QWidget* Widget(const CWnd& window);
  // The window's widget was made (by a dialog) and is now registered.
  static void SetWidget(CWnd& window, QWidget* widget);
  static void Attach(CWnd& window, QWidget* widget, int id);
  static QWidget* ControlWidget(const CDialog& dialog, int id);
  static bool Build(CDialog& dialog, QWidget* container, bool child);
  static void ShowTopLevel(CDialog& dialog);
  static bool CreateChild(CDialog& dialog, QWidget* container);
  static QAbstractButton* SheetButton(const CPropertySheet& sheet, int button);
};

inline QWidget* WidgetOf(const CWnd* window) { return window != nullptr ? Backend::Widget(*window) : nullptr; }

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

// Alt+F4, the platform's key that closes a window.
bool IsCloseKey(const QKeyEvent* e);

// Moves a top-level window, not yet shown, where it opens (placement.h):
// centred over its owner's window, or on the screen's work area; off what
// an owning page shows.
void PlaceTopLevel(QWidget* window, QWidget* owner);

// The dialog a control widget belongs to (its nearest dialog ancestor).
CDialog* OwningDialog(const QWidget* widget);
// Tells the owning dialog of a control about a click (BN_CLICKED) or a
// notification.
void SendCommandFromControl(QWidget* control);
void SendNotifyFromControl(QWidget* control, int code);

// ---- messages ------------------------------------------------------------------

// The queue and the window timers are common/message_queue.h's. Installs the
// hook that handles the posted messages ahead of every input event
// (DispatchPostedBeforeInput; once per application object).
void EnsureInputOrder();

// ---- screenshots ------------------------------------------------------------------

// Called when the layer shows a dialog window or builds a child dialog; with
// UI_AUTOGRAB set, arranges the grab.
void NoteDialogShown(QWidget* window, int templateId, bool childPage);
// Installs the watch for the first top-level window (UI_AUTOGRAB without
// UI_AUTOGRAB_DIALOG).
void EnsureAutoGrabWatch();

}  // namespace ui::detail

#endif  // UI_UI_INTERNAL_H
