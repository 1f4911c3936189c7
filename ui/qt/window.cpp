// window.cpp - CWnd, CDialog and the dialog data exchange.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <atomic>
#include <unordered_map>

#include "hooks_internal.h"
#include "placement.h"
#include "ui_internal.h"

namespace ui {

namespace {

// Widget -> the program's object attached to it (user-interface thread).
std::unordered_map<const QWidget*, CWnd*>& Attached() {
  // Holds plain pointers and owns neither side. An entry goes when the object detaches or the
  // widget is destroyed. If a second object is attached to a widget, it takes over the entry.
  static std::unordered_map<const QWidget*, CWnd*> map;
  return map;
}
// Root widget of a dialog -> the dialog.
std::unordered_map<const QWidget*, CDialog*>& DialogRoots() {
  // Filled by Build and erased by DestroyWindow. OwningDialog uses it to get from a control to its
  // dialog, and GetDlgItem to tell a dialog from other windows.
  static std::unordered_map<const QWidget*, CDialog*> map;
  return map;
}

void SetButtonChecked(QAbstractButton* b, bool checked) {
  if (b->isChecked() == checked) return;
  QButtonGroup* group = b->group();
  // An exclusive group refuses to uncheck its checked button, so a plain setChecked(false) would
  // do nothing. Exclusivity is lifted for the moment of the change; this is how a radio group gets
  // to have no choice at all.
  if (!checked && group != nullptr && group->exclusive()) {
    group->setExclusive(false);
    b->setChecked(false);
    group->setExclusive(true);
    return;
  }
  b->setChecked(checked);
}

bool IsRadio(const ControlTemplate& c) {
  if (!(c.className == "BUTTON")) return false;
  // The button's kind is a number in the low bits of the style, not a set of flags, so it is
  // masked out and compared as a whole.
  DWORD type = c.style & detail::BS_TYPEMASK;
  return type == detail::BS_AUTORADIOBUTTON || type == detail::BS_RADIOBUTTON;
}

}  // namespace

namespace detail {
void DeliverQueuedMessage(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A posted message ends in the same place as a sent one, so a handler set with OnMessage serves
  // both.
  window->SendMessage(message, wParam, lParam);
}
}  // namespace detail

// ---- CWnd ----------------------------------------------------------------------------

struct CWnd::Impl {
  // Turns null by itself when Qt deletes the widget, so methods test it before each use.
  QPointer<QWidget> widget;
  QMetaObject::Connection destroyed;
  int id = -1;
  // Zero means that no window is attached. Atomic, so that it can be read on one thread while the
  // user-interface thread attaches or detaches.
  std::atomic<uint64_t> handle{0};
  std::shared_ptr<MessagePoster> poster;  // of the handle, closed when it goes
  // Detach leaves these alone: handlers may be set before there is a widget, and stay for the next
  // one.
  std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> handlers;
  std::map<int, std::unique_ptr<CWnd>> items;  // GetDlgItem objects of controls nobody attached
};

CWnd::CWnd() : impl_(std::make_unique<Impl>()) {}

CWnd::~CWnd() { Detach(); }

namespace detail {

QWidget* Backend::Widget(const CWnd& window) { return window.impl_->widget.data(); }

void Backend::Attach(CWnd& window, QWidget* widget, int id) {
  // Attaching to the same live widget again only changes the id. Going through Detach would give
  // the window a new handle and cut off the timers and messages tied to the old one.
  if (window.impl_->widget == widget && window.impl_->handle.load() != 0) {
    window.impl_->id = id;
    return;
  }
  window.Detach();
  window.impl_->id = id;
  SetWidget(window, widget);
}

}  // namespace detail

bool CWnd::HasFocus() const {
  QWidget* w = impl_->widget.data();
  if (w == nullptr) return false;
  QWidget* focus = QApplication::focusWidget();
  // A compound control may hand the focus to a widget inside it, so a focused descendant counts as
  // well.
  return focus != nullptr && (focus == w || w->isAncestorOf(focus));
}

// A number that identifies the window, not the address of anything; it must not be dereferenced.
void* CWnd::GetSafeHwnd() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(impl_->handle.load())); }

std::shared_ptr<MessagePoster> CWnd::GetMessagePoster() const { return impl_->poster; }

// Both are tested, because the widget pointer can turn null a moment before the handle is cleared.
bool CWnd::IsWindow() const { return impl_->handle.load() != 0 && impl_->widget; }

int CWnd::GetDlgCtrlID() const { return impl_->id; }

void CWnd::SetWindowText(const CString& text) {
  if (impl_->widget) detail::SetWidgetText(impl_->widget, ToQString(text));
}

CString CWnd::GetWindowText() const {
  return impl_->widget ? FromQString(detail::GetWidgetText(impl_->widget)) : CString();
}

void CWnd::EnableWindow(bool enable) {
  if (impl_->widget) impl_->widget->setEnabled(enable);
}

// Asks for the window's own state. Qt's isEnabled would also be false for a control that was never
// disabled itself but sits in a disabled parent.
bool CWnd::IsWindowEnabled() const { return impl_->widget && !impl_->widget->testAttribute(Qt::WA_ForceDisabled); }

void CWnd::ShowWindow(bool show) {
  if (impl_->widget) impl_->widget->setVisible(show);
}

// Returns the program's own object when one is attached to the control, otherwise an object that
// this window makes and owns. The caller must not delete it, nor keep the pointer once this window
// is detached or destroyed.
CWnd* CWnd::GetDlgItem(int id) const {
  QWidget* root = impl_->widget;
  if (root == nullptr) return nullptr;
  QWidget* control = nullptr;
  auto dlg = DialogRoots().find(root);
  if (dlg != DialogRoots().end()) {
    control = detail::Backend::ControlWidget(*dlg->second, id);
  } else {
    // Other windows have no list of controls, so all descendants are searched and the first with
    // the id is taken.
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (detail::WidgetControlId(w) == id) {
        control = w;
        break;
      }
    }
  }
  if (control == nullptr) return nullptr;
  auto att = Attached().find(control);
  if (att != Attached().end()) return att->second;
  // Usually reached once per control: Attach below registers the new object, so the next call
  // already finds it in Attached().
  auto& slot = impl_->items[id];
  // An object left from an earlier control with this id no longer points at the present widget,
  // and is replaced.
  if (!slot || detail::Backend::Widget(*slot) != control) {
    slot = detail::MakeControlObject(control);
    detail::Backend::Attach(*slot, control, id);
  }
  return slot.get();
}

void CWnd::SetIcon(HICON icon, bool bigIcon) {
  (void)bigIcon;  // one icon serves both sizes
  if (impl_->widget) impl_->widget->setWindowIcon(ToQIcon(icon));
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The message carries the handle, not this object's address, and Detach unregisters the handle,
  // so the queue need not hold a pointer to a window that may be gone.
  return detail::QueueMessage(impl_->handle.load(), message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Runs the handler at once, on the calling thread. A handler set for WM_TIMER takes the place of
  // OnTimer; a message nobody handles gives 0.
  auto it = impl_->handlers.find(message);
  if (it != impl_->handlers.end()) {
    auto handler = it->second;  // the handler may change the map
    return handler(wParam, lParam);
  }
  if (message == WM_TIMER) OnTimer(static_cast<UINT_PTR>(wParam));
  return 0;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT ms) {
  uint64_t handle = impl_->handle.load();
  // Timers are kept by handle, so there is none to start before a widget is attached. The caller
  // sees 0.
  if (handle == 0) return 0;
  return detail::StartWindowTimer(handle, id, ms);
}

bool CWnd::KillTimer(UINT_PTR id) {
  uint64_t handle = impl_->handle.load();
  if (handle == 0) return false;
  return detail::StopWindowTimer(handle, id);
}

void CWnd::Invalidate(bool erase) {
  (void)erase;
  if (impl_->widget) impl_->widget->update();
}

void CWnd::UpdateWindow() {
  if (!impl_->widget) return;
  // Layout changes still waiting are carried out first; otherwise the repaint would show the
  // controls at their old places.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // repaint draws before it returns, unlike update. A hidden window, or one under
  // SetRedraw(false), is left alone.
  if (impl_->widget->isVisible() && impl_->widget->updatesEnabled()) impl_->widget->repaint();
}

void CWnd::RedrawWindow() {
  if (!impl_->widget) return;
  impl_->widget->update();
  UpdateWindow();
}

void CWnd::SetRedraw(bool redraw) {
  // Switching updates back on makes Qt schedule a repaint, so what changed in the meantime appears
  // without an Invalidate.
  if (impl_->widget) impl_->widget->setUpdatesEnabled(redraw);
}

void CWnd::Detach() {
  // Taking the handle and clearing it in one step makes a second Detach harmless: it finds 0 and
  // skips the unregistering. The destructor relies on this, as does a window whose widget was
  // destroyed first.
  uint64_t handle = impl_->handle.exchange(0);
  if (handle != 0) {
    // Closed before it is let go, because other holders of the shared pointer may keep the poster
    // alive after the window.
    if (impl_->poster) impl_->poster->Close();
    impl_->poster.reset();
    detail::UnregisterWindowHandle(handle);
  }
  // The connected function holds a plain pointer to this object. If it stayed connected, the
  // widget's later end would call into a destroyed CWnd.
  if (impl_->destroyed) QObject::disconnect(impl_->destroyed);
  impl_->destroyed = {};
  if (impl_->widget) {
    auto it = Attached().find(impl_->widget.data());
    // The entry may belong to another object by now: when DDX_Control attaches the program's
    // object to a control that GetDlgItem had wrapped, the wrapper must not remove the newer
    // entry.
    if (it != Attached().end() && it->second == this) Attached().erase(it);
  }
  impl_->widget = nullptr;
  // The objects made by GetDlgItem go with the window, which ends the pointers handed out for
  // them.
  impl_->items.clear();
}

void CWnd::OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
  // One handler per message: a later call replaces the earlier one.
  impl_->handlers[message] = std::move(handler);
}

void detail::Backend::SetWidget(CWnd& window, QWidget* widget) {
  auto& impl_ = window.impl_;
  CWnd* self = &window;
  if (impl_->widget != widget || widget == nullptr) {
    if (impl_->widget) window.Detach();
  }
  if (widget == nullptr) return;
  // The first widget is a good moment for both hooks, as an application object must exist by then.
  // The calls are repeated for each widget; the input hook installs itself once per application
  // object.
  detail::EnsureAutoGrabWatch();
  detail::EnsureInputOrder();
  impl_->widget = widget;
  Attached()[widget] = self;
  // The address is kept apart as a key, since the QPointer is already null when destroyed is
  // emitted. The key is only looked up, never dereferenced.
  const QWidget* key = widget;
  impl_->destroyed = QObject::connect(widget, &QObject::destroyed, [self, key] {
    auto& impl_ = self->impl_;
    // The widget went away under us (its dialog was destroyed).
    uint64_t handle = impl_->handle.exchange(0);
    // Does the work of Detach for a widget that is already going. When Detach ran first, the
    // connection is cut and none of this happens.
    if (handle != 0) {
      if (impl_->poster) impl_->poster->Close();
      impl_->poster.reset();
      detail::UnregisterWindowHandle(handle);
    }
    auto it = Attached().find(key);
    if (it != Attached().end() && it->second == self) Attached().erase(it);
    impl_->items.clear();
  });
  uint64_t handle = detail::NewWindowHandle();
  impl_->poster = detail::RegisterWindowHandle(handle, self);
  // Stored last, so that no thread can read a handle that is not registered yet.
  impl_->handle.store(handle);
}

// ---- the dialog window ----------------------------------------------------------------

namespace {

// The top-level window of a dialog. It turns each of Qt's ways to close a window into a command
// for the CDialog and never closes by itself: the window stays until the command's handler calls
// EndDialog or DestroyWindow.
class DialogWindow : public QDialog {
 public:
  DialogWindow(CDialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
  // Called just before the window is deleted, so that events arriving during its destruction do
  // not reach the dialog.
  void Disown() { owner_ = nullptr; }

  void reject() override {
    // QDialog::reject is left out on purpose, as it would hide the window before the program had a
    // say.
    if (owner_) detail::Dispatch::Command(*owner_, IDCANCEL);
  }
  void accept() override {
    if (owner_) detail::Dispatch::Command(*owner_, IDOK);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (owner_ == nullptr) return QDialog::keyPressEvent(e);
    // The Enter key of the number pad arrives with KeypadModifier, so that one is let through
    // along with no modifier.
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
      if (e->key() == Qt::Key_Escape) {
        detail::Dispatch::Command(*owner_, IDCANCEL);
        return;
      }
      if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        detail::Dispatch::Default(*owner_);
        return;
      }
    }
    if (detail::IsCloseKey(e)) {  // a window manager takes it first where there is one
      detail::Dispatch::Command(*owner_, IDCANCEL);
      return;
    }
    QDialog::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    // Refused first, so Qt does not hide the window. Whether it closes is up to the handler of
    // IDCANCEL, which may, for instance, ask about unsaved changes and stay open.
    e->ignore();
    if (owner_) detail::Dispatch::Command(*owner_, IDCANCEL);
  }

 private:
  CDialog* owner_;
};

}  // namespace

// ---- CDialog --------------------------------------------------------------------------

struct CDialog::Impl : detail::DialogFields {
  // A copy, so a dialog on screen does not depend on the resource module still holding the
  // template.
  DialogTemplate tmpl;
  QFont font;
  QPointer<QWidget> root;
  bool child = false;
  // Points at a local variable of DoModal, and is set only while that loop may run.
  QEventLoop* loop = nullptr;
  struct Control {
    ControlTemplate t;
    // Null for a class the layer does not know, or once the widget is gone. The entry stays
    // anyway, because DDX_Radio counts positions in this list.
    QPointer<QWidget> w;
  };
  std::vector<Control> controls;
  // The id whose command Enter gives; IDOK when the template names no default button.
  int defaultId = IDOK;
  // What OnInitDialog returned: false means that the handler has placed the focus itself.
  bool initFocus = true;
};

CDialog::CDialog(int templateId, CWnd* parent) : dimpl_(std::make_unique<Impl>()) {
  // Nothing is built yet. The widgets come with DoModal, Create or CreateChild, so a wrong
  // template id shows only there. The parent is not owned and must outlive the dialog's use of it.
  dimpl_->templateId = templateId;
  dimpl_->parent = parent;
}

// The derived class is already destroyed here, so its OnDestroy can no longer run from this call.
// A dialog that needs it must be taken down with DestroyWindow earlier, as DoModal does.
CDialog::~CDialog() { DestroyWindow(); }

int CDialog::GetTemplateId() const { return dimpl_->templateId; }
CWnd* CDialog::GetParent() const { return dimpl_->parent; }

QWidget* detail::Backend::ControlWidget(const CDialog& dialog, int id) {
  for (const auto& c : dialog.dimpl_->controls)
    if (c.t.id == id && c.w) return c.w;
  return nullptr;
}

bool CDialog::HasControl(int id) const { return detail::Backend::ControlWidget(*this, id) != nullptr; }

bool detail::Backend::Build(CDialog& dialog, QWidget* container, bool child) {
  auto& dimpl_ = dialog.dimpl_;
  CDialog* self = &dialog;
  // A dialog already built is left as it is, so building twice does no harm.
  if (dimpl_->root) return true;
  const DialogTemplate* t = ResourceModule::Current().FindDialog(dimpl_->templateId);
  if (t == nullptr) return false;
  dimpl_->tmpl = *t;
  dimpl_->font = qt::DialogFont(t->fontName, t->pointSize);
  dimpl_->child = child;
  // Cleared for each build, so one object can be shown several times without an old result ending
  // the new run.
  dimpl_->ended = false;
  dimpl_->result = 0;
  const Size pixels = dialog.TemplatePixelSize();
  const QSize size(pixels.cx, pixels.cy);

  QWidget* root = nullptr;
  if (child) {
    root = new QWidget(container);
    root->resize(size);
  } else {
    QWidget* owner = nullptr;
    // The parent may be a control or a page of a sheet; its top-level window is what can own
    // another window.
    if (dimpl_->parent && Widget(*dimpl_->parent)) owner = Widget(*dimpl_->parent)->window();
    auto* w = new DialogWindow(self, owner);
    // CustomizeWindowHint switches off the platform's default set of title bar buttons, so only
    // those named here appear.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (t->style & detail::WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    w->setWindowFlags(flags);
    w->setFixedSize(size);
    w->setWindowTitle(ToQString(t->caption));
    w->setSizeGripEnabled(false);
    root = w;
  }
  root->setFont(dimpl_->font);
  dimpl_->root = root;
  DialogRoots()[root] = self;

  // Controls in template order; a WS_GROUP control starts a new group, and
  // the radio buttons of a group exclude each other.
  QButtonGroup* group = nullptr;
  QWidget* previousFocus = nullptr;
  bool haveDefault = false;
  for (const ControlTemplate& ct : t->controls) {
    QWidget* w = detail::CreateControlWidget(ct, root, dimpl_->font);
    // Recorded even when no widget was made, so that the list keeps the template's order and
    // count.
    dimpl_->controls.push_back({ct, w});
    if (w == nullptr) continue;
    // For radio buttons A (WS_GROUP), B, C (WS_GROUP), D this gives the groups A-B and C-D. Any
    // control with the style ends the group, not only a radio button.
    if (ct.style & detail::WS_GROUP) group = nullptr;
    if (IsRadio(ct)) {
      // Made at the first radio button, so a WS_GROUP on other controls creates no empty group.
      if (group == nullptr) {
        group = new QButtonGroup(root);
        group->setExclusive(true);
      }
      group->addButton(static_cast<QAbstractButton*>(w));
    }
    // Only the first default button of a template counts.
    if (ct.className == "BUTTON" && (ct.style & detail::BS_TYPEMASK) == detail::BS_DEFPUSHBUTTON && !haveDefault) {
      haveDefault = true;
      dimpl_->defaultId = ct.id;
      if (auto* pb = qobject_cast<QPushButton*>(w)) pb->setDefault(true);
    }
    if (w->focusPolicy() != Qt::NoFocus) {
      // Chains each control that can take the focus to the one before it, so Tab follows the
      // template and not the stacking of widgets.
      if (previousFocus) QWidget::setTabOrder(previousFocus, w);
      previousFocus = w;
    }
  }
  // The id may be left from an earlier build of this object, so it is set again here.
  if (!haveDefault) dimpl_->defaultId = IDOK;
  // Comes last: from here on the dialog has a handle and can receive messages, and by now its
  // controls exist.
  SetWidget(dialog, root);
  return true;
}

namespace {
// Windows gives the focus to the first control with WS_TABSTOP when the
// dialog starts (OnInitDialog returning true); a QDialog would pick a push
// button and make it the default one even when the template has none.
void FocusFirstTabStop(const std::vector<QPointer<QWidget>>& widgets, const std::vector<DWORD>& styles) {
  for (size_t i = 0; i < widgets.size(); ++i) {
    QWidget* w = widgets[i];
    // Asks isHidden and not isVisible, because the dialog is not shown yet: before that isVisible
    // is false for every control, and none would be chosen.
    if (w && (styles[i] & detail::WS_TABSTOP) && w->isEnabled() && !w->isHidden() && w->focusPolicy() != Qt::NoFocus) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}
}  // namespace

void detail::Backend::ShowTopLevel(CDialog& dialog) {
  auto& dimpl_ = dialog.dimpl_;
  QWidget* root = dimpl_->root;
  if (root == nullptr) return;
  std::vector<QPointer<QWidget>> widgets;
  std::vector<DWORD> styles;
  for (const auto& c : dimpl_->controls) {
    widgets.push_back(c.w);
    styles.push_back(c.t.style);
  }
  // A focus that OnInitDialog has already set is respected, even if it returned true.
  if (dimpl_->initFocus && root->focusWidget() == nullptr) FocusFirstTabStop(widgets, styles);
  // Placed before it is shown, so the window does not appear in one spot and jump to another.
  detail::PlaceTopLevel(root, dimpl_->parent ? Widget(*dimpl_->parent) : nullptr);
  root->show();
  // No DEFPUSHBUTTON in the template: no button looks like the default one
  // until it has the focus.
  bool templateDefault = false;
  for (const auto& c : dimpl_->controls)
    if (c.t.className == "BUTTON" && (c.t.style & detail::BS_TYPEMASK) == detail::BS_DEFPUSHBUTTON)
      templateDefault = true;
  // Has to follow show(), since QDialog picks its own default button while it is being shown. A
  // button with the focus keeps the look.
  if (!templateDefault)
    for (auto* pb : root->findChildren<QPushButton*>())
      if (pb->isDefault() && !pb->hasFocus()) pb->setDefault(false);
  detail::NoteDialogShown(root, dimpl_->templateId, false);
}

intptr_t CDialog::DoModal() {
  // With a hook set, no event loop runs: the dialog is created, the hook acts on it, and the
  // result it left is returned.
  if (detail::TheModalHook()) {
    // Copied, so the hook may replace or clear itself while it runs.
    ModalHook hook = detail::TheModalHook();
    if (!Create()) return -1;
    hook(*this);
    intptr_t r = dimpl_->result;
    DestroyWindow();
    return r;
  }
  // Building fails only when the template is missing, so -1 tells the caller that no dialog was
  // shown.
  if (!detail::Backend::Build(*this, nullptr, false)) return -1;
  // Set while the window is still hidden, because Qt does not apply a change of modality to a
  // visible one.
  dimpl_->root->setWindowModality(Qt::ApplicationModal);
  dimpl_->initFocus = OnInitDialog();
  // OnInitDialog may already have called EndDialog or destroyed the window. Then the dialog is
  // never shown, and its result is returned straight away.
  if (!dimpl_->ended && dimpl_->root) {
    detail::Backend::ShowTopLevel(*this);
    QEventLoop loop;
    dimpl_->loop = &loop;
    // Tested again, as showing the window can run handlers that end the dialog. The quit they
    // asked for would be lost on a loop that has not started.
    if (!dimpl_->ended) loop.exec(QEventLoop::DialogExec);
    dimpl_->loop = nullptr;
  }
  intptr_t r = dimpl_->result;
  DestroyWindow();
  return r;
}

void CDialog::EndDialog(intptr_t result) {
  // Only notes the result, stops the loop and hides the window. The widgets stay alive, so the
  // handler that called this can go on reading its controls; DoModal destroys them once the loop
  // is left.
  dimpl_->result = result;
  dimpl_->ended = true;
  if (dimpl_->loop) dimpl_->loop->quit();
  // A page inside a sheet is not hidden, as its container decides what is visible.
  if (!dimpl_->child && dimpl_->root) dimpl_->root->hide();
}

intptr_t CDialog::GetResult() const { return dimpl_->result; }
bool CDialog::IsEnded() const { return dimpl_->ended; }

bool CDialog::Create() {
  if (dimpl_->root) return true;
  if (!detail::Backend::Build(*this, nullptr, false)) return false;
  dimpl_->initFocus = OnInitDialog();
  // There is no loop here, and nobody destroys the window after EndDialog: it is only hidden until
  // DestroyWindow or the destructor. The result is true even if OnInitDialog ended the dialog.
  if (!dimpl_->ended && dimpl_->root) detail::Backend::ShowTopLevel(*this);
  return true;
}

bool detail::Backend::CreateChild(CDialog& dialog, QWidget* container) {
  auto& dimpl_ = dialog.dimpl_;
  if (dimpl_->root) return true;
  if (!Build(dialog, container, true)) return false;
  // The return value is not used: a page does not take the focus from the window around it.
  dialog.OnInitDialog();
  if (dimpl_->root) {
    dimpl_->root->show();
    detail::NoteDialogShown(dimpl_->root, dimpl_->templateId, true);
  }
  return true;
}

void CDialog::DestroyWindow() {
  QPointer<QWidget> root = dimpl_->root;
  if (!root) return;
  // Called while the controls still exist, so a handler can read them for the last time.
  OnDestroy();
  // Lets DoModal return when the dialog is destroyed from inside its own loop.
  if (dimpl_->loop) dimpl_->loop->quit();
  for (auto& c : dimpl_->controls) {
    if (!c.w) continue;
    auto it = Attached().find(c.w.data());
    // The program's control objects, often members of the dialog, outlive the widgets. They are
    // detached here, so none keeps a handle to a deleted control.
    if (it != Attached().end()) it->second->Detach();
  }
  Detach();
  DialogRoots().erase(root.data());
  if (auto* dw = dynamic_cast<DialogWindow*>(root.data())) dw->Disown();
  dimpl_->controls.clear();
  // Cleared before the delete, so that code running during it sees a dialog without a window and a
  // nested DestroyWindow returns at once.
  dimpl_->root = nullptr;
  // Takes the controls with it, as they are children of the root.
  delete root.data();
}

Size CDialog::TemplatePixelSize() const {
  // A built dialog answers from its own copy of the template. Before that the module is asked, so
  // the size can be had without building; an unknown template gives 0 x 0.
  const DialogTemplate* t = dimpl_->root ? &dimpl_->tmpl : ResourceModule::Current().FindDialog(dimpl_->templateId);
  if (t == nullptr) return {};
  QFont font = dimpl_->root ? dimpl_->font : qt::DialogFont(t->fontName, t->pointSize);
  const QSize size = qt::MapDialogRect(QRect(0, 0, t->rect.cx, t->rect.cy), font).size();
  return Size{size.width(), size.height()};
}

void CDialog::PressDefault() {
  // Enter: a focused push button presses itself (Qt does that); otherwise
  // the default button's command, or the OK command when there is no
  // default button.
  QWidget* control = detail::Backend::ControlWidget(*this, dimpl_->defaultId);
  if (control != nullptr) {
    // Enter does nothing when the default button is disabled or hidden. Sending its command anyway
    // would get round a check the program made by disabling it.
    if (!control->isEnabled() || !control->isVisible()) return;
    if (auto* b = qobject_cast<QAbstractButton*>(control)) {
      // Goes through the widget, so Enter has the same effect as a mouse click on the button.
      b->click();
      return;
    }
  }
  SendCommand(dimpl_->defaultId);
}

// ---- data exchange -----------------------------------------------------------------------

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  QWidget* w = detail::Backend::ControlWidget(*pDX->m_pDlgWnd, id);
  // A control that does not exist leaves the value alone in both directions.
  if (w == nullptr) return;
  if (pDX->m_bSaveAndValidate)
    value = FromQString(detail::GetWidgetText(w));
  else
    detail::SetWidgetText(w, ToQString(value));
}

void DDX_Radio(CDataExchange* pDX, int firstId, int& value) {
  const auto& controls = pDX->m_pDlgWnd->dimpl_->controls;
  size_t first = controls.size();
  for (size_t i = 0; i < controls.size(); ++i)
    if (controls[i].t.id == firstId) {
      first = i;
      break;
    }
  if (first == controls.size()) return;
  // Stays -1 when no button of the group is checked.
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (size_t i = first; i < controls.size(); ++i) {
    // The group runs up to the next control with WS_GROUP. The first one carries the style itself,
    // so it is excepted.
    if (i != first && (controls[i].t.style & detail::WS_GROUP)) break;
    if (!IsRadio(controls[i].t)) continue;
    auto* b = qobject_cast<QAbstractButton*>(controls[i].w.data());
    if (b != nullptr) {
      if (pDX->m_bSaveAndValidate) {
        if (b->isChecked() && value == -1) value = index;
      } else {
        // A value of 1 checks the second button and clears the others; -1 matches none and clears
        // them all, which SetButtonChecked manages in an exclusive group too.
        SetButtonChecked(b, index == value);
      }
    }
    // Counts radio buttons only, so a label between them does not shift the numbers. One without a
    // widget still takes its number.
    ++index;
  }
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  QWidget* w = detail::Backend::ControlWidget(*pDX->m_pDlgWnd, id);
  if (w == nullptr) return;
  // The exchange can run many times in a dialog's life; an object already on this widget keeps its
  // handle and timers.
  if (detail::Backend::Widget(control) != w) detail::Backend::Attach(control, w, id);
}

namespace detail {

bool IsCloseKey(const QKeyEvent* e) {
  // The modifiers must be exactly Alt, apart from the keypad flag: Ctrl+Alt+F4 is not taken.
  return e->key() == Qt::Key_F4 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

namespace {

Rect ToRect(const QRect& r) { return Rect{r.x(), r.y(), r.width(), r.height()}; }

// Whether a control of a page shows something: a blank text (the detail
// line before anything went wrong) does not.
bool ShowsSomething(const QWidget* control) {
  if (!control->isVisible()) return false;
  if (const auto* label = qobject_cast<const QLabel*>(control))
    return !label->text().trimmed().isEmpty() || !label->pixmap().isNull();
  return true;
}

}  // namespace

void PlaceTopLevel(QWidget* window, QWidget* owner) {
  QWidget* top = owner ? owner->window() : nullptr;
  // The frame the window manager adds, as the owner has it.
  const QMargins frame = top && top->isVisible() ? QMargins(top->geometry().left() - top->frameGeometry().left(),
                                                            top->geometry().top() - top->frameGeometry().top(),
                                                            top->frameGeometry().right() - top->geometry().right(),
                                                            top->frameGeometry().bottom() - top->geometry().bottom())
                                                 : QMargins();
  // The new window has no frame to measure yet, so the owner's is used: 400 x 300 with margins of
  // 1 at the sides and bottom and 30 on top gives 402 x 331.
  const QSize outer = window->size().grownBy(frame);
  QRect keep;
  // True when the owner is a page or control inside a window. What its direct children show is
  // gathered into one rectangle on the screen, for PlaceWindow to keep free.
  if (owner != nullptr && owner != top) {
    for (const QWidget* c : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (ShowsSomething(c)) keep |= QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
    }
  }
  QScreen* screen = top ? top->screen() : QGuiApplication::primaryScreen();
  // Without a screen the work area is taken to be as large as the window itself.
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, outer.width(), outer.height());
  const Rect at =
      PlaceWindow(Size{outer.width(), outer.height()}, top && top->isVisible() ? ToRect(top->frameGeometry()) : Rect{},
                  ToRect(keep), ToRect(work));
  window->move(at.x, at.y);  // the frame's corner
}

CDialog* OwningDialog(const QWidget* widget) {
  // Starts at the widget itself and stops at the nearest dialog, so a control on a page reports to
  // the page and not to the sheet around it.
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    auto it = DialogRoots().find(w);
    if (it != DialogRoots().end()) return it->second;
  }
  return nullptr;
}

void SendCommandFromControl(QWidget* control) {
  // A control outside any dialog has nobody to tell, and the click is dropped.
  if (CDialog* dlg = OwningDialog(control)) Dispatch::Command(*dlg, WidgetControlId(control));
}

void SendNotifyFromControl(QWidget* control, int code) {
  if (CDialog* dlg = OwningDialog(control)) Dispatch::Notify(*dlg, WidgetControlId(control), code);
}

void SetButtonCheck(QAbstractButton* button, bool checked) { SetButtonChecked(button, checked); }

}  // namespace detail

}  // namespace ui

namespace ui::qt {

QWidget* Widget(const CWnd& window) { return detail::Backend::Widget(window); }
QWidget* ControlWidget(const CDialog& dialog, int id) { return detail::Backend::ControlWidget(dialog, id); }
void Attach(CWnd& window, QWidget* widget, int id) { detail::Backend::Attach(window, widget, id); }
bool CreateChild(CDialog& dialog, QWidget* container) { return detail::Backend::CreateChild(dialog, container); }

}  // namespace ui::qt
