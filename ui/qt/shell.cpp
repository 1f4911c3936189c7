// shell.cpp - wait cursor, message boxes, web addresses, standard icons, the
// program name, and the screenshot hook (UI_AUTOGRAB).
#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "hooks_internal.h"
#include "ui_internal.h"

namespace ui {

namespace {
// Keeps the wait cursor, shows message boxes, opens web addresses, hands out standard icons and
// takes the screenshot that ends the program. The wait depth below counts nested waits; the
// message box reads it too, to decide whether it needs an arrow on top. Boxes and checked
// addresses go to a hook if one is set, and to Qt otherwise. A screenshot starts either from the
// event filter that waits for the first window or from the note that a dialog was shown, and both
// lead to the same poll timer, delay and exit.
int g_waitDepth = 0;
}  // namespace

// ---- wait cursor ------------------------------------------------------------------

void BeginWaitCursor() {
  // Counted even without a GUI application, so IsWaitCursorShown gives the same answer there; only
  // the Qt cursor stack is left alone.
  ++g_waitDepth;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWaitCursor() {
  // An end without a begin is ignored, so the depth stays at 0 and an override cursor pushed by
  // other code is not popped.
  if (g_waitDepth == 0) return;
  --g_waitDepth;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::restoreOverrideCursor();
}

bool IsWaitCursorShown() { return g_waitDepth > 0; }

// ---- message box -----------------------------------------------------------------------

namespace {

// A message box shows the arrow, also when it opens during a wait: the wait
// cursor belongs to the window that waits, not to the box. The arrow goes
// on top of the waiting cursors for the box's life and comes off after it.
class ArrowForBox {
 public:
  // The decision is stored because the depth can change while the box is open, and the
  // destructor's pop has to match the push made here.
  ArrowForBox() : active_(g_waitDepth > 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (active_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~ArrowForBox() {
    if (active_) QGuiApplication::restoreOverrideCursor();
  }
  // A copy would pop the cursor stack a second time.
  ArrowForBox(const ArrowForBox&) = delete;
  ArrowForBox& operator=(const ArrowForBox&) = delete;

 private:
  bool active_;
};

}  // namespace

int MessageBox(CWnd* owner, const CString& text, const CString& caption, UINT type) {
  // The program name stands in for an empty caption before the hook is asked, so a hook gets the
  // same title as a real box.
  CString title = caption.IsEmpty() ? ProgramName() : caption;
  const ArrowForBox arrow;
  if (detail::TheMessageBoxHook()) {
    MessageBoxHook hook = detail::TheMessageBoxHook();
    return hook(text, title);
  }
  // The box belongs to the owner's top-level window, also when the owner is a page or a control
  // inside it.
  QWidget* parent = detail::WidgetOf(owner) ? detail::WidgetOf(owner)->window() : nullptr;
  QMessageBox box(parent);
  box.setWindowTitle(ToQString(title));
  // Qt would otherwise guess the format from the content and could render a text that contains
  // tags.
  box.setTextFormat(Qt::PlainText);
  box.setText(ToQString(text));
  // Two choices are packed into type: the bits in 0xF0 select the icon, the bits in 0xF the
  // buttons.
  switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  switch (type & 0xF) {
    case MB_OKCANCEL:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    // No escape button is named here; Qt then takes the only button with the No role, so Escape
    // gives IDNO.
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Ok);
      break;
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  switch (box.standardButton(clicked)) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Ok: return IDOK;
    // Reached when no button was recorded as clicked; a box that offers Cancel then counts as
    // cancelled.
    default: return (type & 0xF) == MB_OKCANCEL ? IDCANCEL : IDOK;
  }
}

// ---- web addresses ---------------------------------------------------------------------------

bool OpenUrl(CWnd* owner, const CString& url) {
  (void)owner;
  // Strict parsing makes a malformed address invalid instead of repairing it.
  QUrl u(ToQString(url), QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || u.host().isEmpty())
    return false;
  if (detail::TheOpenUrlHook()) {
    OpenUrlHook hook = detail::TheOpenUrlHook();
    return hook(FromQString(u.toString()));
  }
  return QDesktopServices::openUrl(u);
}

// ---- names and icons ----------------------------------------------------------------------------

CString ProgramName() {
  if (!detail::TheProgramName().IsEmpty()) return detail::TheProgramName();
  return FromQString(QCoreApplication::applicationName());
}

HICON LoadStandardIcon(StandardIcon which) {
  QStyle* style = QApplication::style();
  // This null is not remembered, so a later call can still succeed.
  if (style == nullptr) return nullptr;
  // An icon is made on the first request and its handle kept, so a later change of style does not
  // alter it.
  static std::map<StandardIcon, HICON> loaded;
  auto it = loaded.find(which);
  if (it != loaded.end()) return it->second;
  QIcon icon;
  switch (which) {
    case StandardIcon::Information: icon = style->standardIcon(QStyle::SP_MessageBoxInformation); break;
    case StandardIcon::Warning: icon = style->standardIcon(QStyle::SP_MessageBoxWarning); break;
    case StandardIcon::Error: icon = style->standardIcon(QStyle::SP_MessageBoxCritical); break;
    case StandardIcon::Question: icon = style->standardIcon(QStyle::SP_MessageBoxQuestion); break;
  }
  HICON handle = IconFromQIcon(icon);
  loaded[which] = handle;
  return handle;
}

// ---- screenshots -----------------------------------------------------------------------------------
//
// UI_AUTOGRAB=<file.png>: the first top-level window shown is grabbed into the
// file once it has settled (UI_AUTOGRAB_DELAY ms, default 500) and the
// program exits. With UI_AUTOGRAB_DIALOG=<template id>, the window that shows
// that template (a dialog, or the window holding a page of that id) is
// grabbed instead.

namespace detail {

namespace {

// Set by the first request, so later windows are ignored; cleared again only if the target dies
// before the poll sees it visible.
bool g_grabArmed = false;

int GrabDelay() {
  bool ok = false;
  int ms = qEnvironmentVariableIntValue("UI_AUTOGRAB_DELAY", &ok);
  // An unset, non-numeric or negative value gives 500, while 0 is accepted and means no extra
  // wait.
  return ok && ms >= 0 ? ms : 500;
}

void GrabAndExit(QWidget* window) {
  const QString path = qEnvironmentVariable("UI_AUTOGRAB");
  // The widget paints itself into the pixmap, so other windows lying over it on the screen do not
  // get into the picture.
  QPixmap pm = window->grab();
  bool saved = !pm.isNull() && pm.save(path, "PNG");
  std::fprintf(stderr, "UI_AUTOGRAB: %s %s (%dx%d)\n", saved ? "saved" : "could not save", qPrintable(path), pm.width(),
               pm.height());
  // _exit runs no destructors and flushes no streams, so the report is pushed out by hand. The
  // exit status is 0 when the file was written and 1 when not.
  std::fflush(stderr);
  ::_exit(saved ? 0 : 1);
}

// Grabs page's window once page is visible and has been for the delay.
void ArmGrab(QWidget* page) {
  if (g_grabArmed) return;
  g_grabArmed = true;
  // The window may be destroyed during the wait; the guarded pointer then reads as null.
  QPointer<QWidget> target(page);
  auto* poll = new QTimer(QCoreApplication::instance());
  poll->setInterval(50);
  QObject::connect(poll, &QTimer::timeout, poll, [target, poll] {
    if (!target) {
      poll->deleteLater();
      // The target went away before it was seen, so a later call may arm again.
      g_grabArmed = false;
      return;
    }
    // Keeps polling every 50 ms; a page built inside a window that is still hidden waits here.
    if (!target->isVisible() || !target->window()->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    // The delay starts only now: with the default, a window visible at the first tick is grabbed
    // about 550 ms after arming.
    QTimer::singleShot(GrabDelay(), QCoreApplication::instance(), [target] {
      if (target) GrabAndExit(target->window());
    });
  });
  poll->start();
}

class FirstWindowWatch : public QObject {
 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (ev->type() == QEvent::Show && obj->isWidgetType()) {
      auto* w = static_cast<QWidget*>(obj);
      Qt::WindowType type = w->windowType();
      // Tooltips and popups are top-level too, but have other types; they pass by and the filter
      // stays installed.
      if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog)) {
        QCoreApplication::instance()->removeEventFilter(this);
        ArmGrab(w);
      }
    }
    return false;
  }
};

}  // namespace

void EnsureAutoGrabWatch() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // When a template id is named, the first window is not wanted and NoteDialogShown arms the grab
  // instead.
  if (qEnvironmentVariableIsEmpty("UI_AUTOGRAB") || !qEnvironmentVariableIsEmpty("UI_AUTOGRAB_DIALOG")) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    // There is no application to carry the filter yet, so the flag is cleared and the next call
    // tries again.
    installed = false;
    return;
  }
  auto* watch = new FirstWindowWatch;
  watch->setParent(app);
  app->installEventFilter(watch);
}

void NoteDialogShown(QWidget* window, int templateId, bool childPage) {
  (void)childPage;
  if (qEnvironmentVariableIsEmpty("UI_AUTOGRAB")) return;
  bool ok = false;
  int wanted = qEnvironmentVariableIntValue("UI_AUTOGRAB_DIALOG", &ok);
  // A missing or non-numeric id matches no dialog, which leaves the grab to the first-window
  // watch.
  if (!ok || wanted != templateId) return;
  ArmGrab(window);
}

}  // namespace detail

}  // namespace ui
