// qt_ui.h - the Qt backend's own additions to ui.h, for code that knows it
// runs on Qt: the tests of the Qt backend, screenshots, the preview tool.
// With it come the resource scripts as this backend reads them
// (resource_script.h: templates, the resource module, dialog units). The
// programs' dialogs never include it.
#ifndef UI_QT_QT_UI_H
#define UI_QT_QT_UI_H

#include <QByteArray>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "PropertySheet.h"
#include "resource_script.h"
#include "ui.h"

class QAbstractButton;
class QLocale;
class QWidget;

namespace ui {

inline QString ToQString(const CString& text) {
  return QString::fromUtf8(text.GetString(), static_cast<qsizetype>(text.GetLength()));
}
inline CString FromQString(const QString& text) { return CString(text.toUtf8().toStdString()); }

inline bool operator==(const CString& a, const QString& b) { return ToQString(a) == b; }
inline QList<QString>& operator<<(QList<QString>& list, const CString& text) { return list << ToQString(text); }
// For Qt Test's QCOMPARE (found by argument-dependent lookup).
inline char* toString(const CString& text) { return qstrdup(text.GetString()); }
inline bool operator==(const Rect& a, const QRect& b) { return QRect(a.x, a.y, a.cx, a.cy) == b; }
inline bool operator==(const Size& a, const QSize& b) { return QSize(a.cx, a.cy) == b; }
inline QSize ToQSize(const Size& s) { return QSize(s.cx, s.cy); }

// The picture behind a handle (null for a null handle).
QIcon ToQIcon(HICON icon);
QPixmap ToQPixmap(HBITMAP bitmap);
// A handle for a picture; the layer keeps it for the life of the process.
HICON IconFromQIcon(const QIcon& icon);
HBITMAP BitmapFromQPixmap(const QPixmap& pixmap);

namespace qt {

// The widget of a window, and of control id of a dialog; null when none.
QWidget* Widget(const CWnd& window);
QWidget* ControlWidget(const CDialog& dialog, int id);
// Attaches a window object to an existing widget (DDX_Control does it).
void Attach(CWnd& window, QWidget* widget, int id);
// Builds the dialog's controls inside container (the pages of a sheet) and
// runs OnInitDialog.
bool CreateChild(CDialog& dialog, QWidget* container);
// A button of the sheet (PSBTN_*).
QAbstractButton* SheetButton(const CPropertySheet& sheet, int button);

// The language of a locale as the programs choose it.
uint16_t ChooseLanguage(const QLocale& locale);

// The font a template asks for, with "Microsoft Sans Serif" and "MS Shell
// Dlg" replaced by a metric-close sans-serif font that Debian ships.
QFont DialogFont(const CString& templateFontName, int pointSize);
// The dialog base units of a font: average character width and character
// height in pixels.
QSize DialogBaseUnits(const QFont& font);
// Dialog units to pixels with the font's base units.
QRect MapDialogRect(const QRect& dialogUnits, const QFont& font);
inline QRect ToQRect(const Rect& r) { return QRect(r.x, r.y, r.cx, r.cy); }

}  // namespace qt

}  // namespace ui

#endif  // UI_QT_QT_UI_H
