// test_input.cpp - user input for tests (ui_test.h) on the Qt backend:
// events posted to the window, as the platform plugin delivers the user's.
#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include "ui_internal.h"
#include "ui_test.h"

namespace ui::test {

// Turns a named user action into Qt events for a window, and reports where a window lies on the
// screen. Input is only queued: the call returns at once, and the effect comes when an event loop
// runs, which can be that of a modal dialog opened afterwards. Qt owns the posted events and
// deletes them after delivery. A window without a widget gets no input.
void QueueUserInput(CWnd& window, UserInput input) {
  QWidget* widget = detail::Backend::Widget(window);
  if (widget == nullptr) return;
  QWidget* top = widget->window();
  switch (input) {
    case UserInput::CancelButton: {
      QAbstractButton* button = nullptr;
      // A sheet and a dialog keep their cancel button in different places; for other windows, or
      // without such a button, nothing is queued.
      if (auto* sheet = dynamic_cast<CPropertySheet*>(&window)) {
        button = detail::Backend::SheetButton(*sheet, PSBTN_CANCEL);
      } else if (auto* dialog = dynamic_cast<CDialog*>(&window)) {
        button = qobject_cast<QAbstractButton*>(detail::Backend::ControlWidget(*dialog, IDCANCEL));
      }
      if (button == nullptr) return;
      // A click needs press and release inside the button, so both use its centre: a button of 80
      // by 24 is hit at (40, 12).
      const QPointF at = QRectF(button->rect()).center();
      const QPointF global = button->mapToGlobal(at);
      QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                          Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                          Qt::NoButton, Qt::NoModifier));
      break;
    }
    case UserInput::CloseBox:
      // The platform reports a close to the native window, so the event starts there; a widget
      // without a native window takes it directly.
      if (QWindow* handle = top->windowHandle()) {
        QCoreApplication::postEvent(handle, new QCloseEvent);
      } else {
        QCoreApplication::postEvent(top, new QCloseEvent);
      }
      break;
    case UserInput::Escape:
    case UserInput::AltF4: {
      const int key = input == UserInput::Escape ? Qt::Key_Escape : Qt::Key_F4;
      const Qt::KeyboardModifiers mods = input == UserInput::Escape ? Qt::NoModifier : Qt::AltModifier;
      // Keys go to the widget that has the focus within this window, or to the window itself if
      // none has.
      QWidget* target = top->focusWidget() != nullptr ? top->focusWidget() : top;
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, mods));
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, mods));
      break;
    }
  }
}

Rect ScreenRect(const CWnd& window) {
  const QWidget* widget = detail::Backend::Widget(window);
  if (widget == nullptr) return {};
  // A top-level window is measured with its frame; a child has none, so its own corner is mapped
  // to the screen.
  const QRect r =
      widget->isWindow() ? widget->frameGeometry() : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  return Rect{r.x(), r.y(), r.width(), r.height()};
}

}  // namespace ui::test
