// window.cpp - the null backend's CWnd, CDialog and dialog data exchange,
// over the window tree of ui_internal.h. Nothing is drawn: a dialog is its
// template's controls in memory, placed on a pretended screen.
#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include "hooks_internal.h"
#include "placement.h"
#include "ui_internal.h"
#include "ui_test.h"

namespace ui {

namespace detail {

Node::~Node() {
  children.clear();
  const std::vector<CWnd*> objects = holders;
  for (CWnd* object : objects) Backend::Lost(*object);
}

Node* Node::AddChild() {
  children.push_back(std::make_unique<Node>());
  children.back()->parent = this;
  return children.back().get();
}

Rect Node::ScreenRect() const {
  Rect r = rect;
  for (const Node* p = parent; p != nullptr; p = p->parent) {
    r.x += p->rect.x;
    r.y += p->rect.y;
  }
  return r;
}

bool Node::IsRadio() const {
  if (className != "BUTTON") return false;
  const DWORD type = style & BS_TYPEMASK;
  return type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON;
}

CDialog* OwningDialog(const Node* node) {
  for (const Node* n = node; n != nullptr; n = n->parent)
    if (n->dialog != nullptr) return n->dialog;
  return nullptr;
}

}  // namespace detail

// ---- CWnd ----------------------------------------------------------------------------

struct CWnd::Impl {
  detail::Node* node = nullptr;
  int id = -1;
  std::atomic<uint64_t> handle{0};
  std::shared_ptr<MessagePoster> poster;  // of the handle, closed when it goes
  std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> handlers;
  std::map<int, std::unique_ptr<CWnd>> items;  // GetDlgItem objects of controls nobody attached
};

namespace {
// Every CWnd that exists (user-interface thread), so that queued input never
// reaches an object that is gone.
std::set<const CWnd*>& LiveWindows() {
  static std::set<const CWnd*> live;
  return live;
}
}  // namespace

bool detail::IsLiveWindow(const CWnd* window) { return LiveWindows().count(window) != 0; }

CWnd::CWnd() : impl_(std::make_unique<Impl>()) { LiveWindows().insert(this); }

CWnd::~CWnd() {
  Detach();
  LiveWindows().erase(this);
}

namespace detail {

Node* Backend::NodeOf(const CWnd& window) { return window.impl_->node; }

void Backend::Attach(CWnd& window, Node* node, int id) {
  auto& impl = *window.impl_;
  if (impl.node == node && impl.handle.load() != 0) {
    impl.id = id;
    node->attached = &window;
    return;
  }
  window.Detach();
  impl.id = id;
  if (node == nullptr) return;
  impl.node = node;
  node->attached = &window;
  node->holders.push_back(&window);
  const uint64_t handle = NewWindowHandle();
  impl.poster = RegisterWindowHandle(handle, &window);
  impl.handle.store(handle);
}

void Backend::Lost(CWnd& window) {
  auto& impl = *window.impl_;
  if (Node* node = impl.node) {
    if (node->attached == &window) node->attached = nullptr;
    node->holders.erase(std::remove(node->holders.begin(), node->holders.end(), &window), node->holders.end());
  }
  impl.node = nullptr;
  const uint64_t handle = impl.handle.exchange(0);
  if (handle != 0) {
    if (impl.poster) impl.poster->Close();
    impl.poster.reset();
    UnregisterWindowHandle(handle);
  }
  impl.items.clear();
}

void DeliverQueuedMessage(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam) {
  window->SendMessage(message, wParam, lParam);
}

}  // namespace detail

bool CWnd::HasFocus() const { return false; }  // no keyboard

void* CWnd::GetSafeHwnd() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(impl_->handle.load())); }

std::shared_ptr<MessagePoster> CWnd::GetMessagePoster() const { return impl_->poster; }

bool CWnd::IsWindow() const { return impl_->handle.load() != 0 && impl_->node != nullptr; }

int CWnd::GetDlgCtrlID() const { return impl_->id; }

void CWnd::SetWindowText(const CString& text) {
  if (impl_->node != nullptr) impl_->node->text = detail::CutToByteLimit(impl_->node, text);
}

CString CWnd::GetWindowText() const { return impl_->node != nullptr ? impl_->node->text : CString(); }

void CWnd::EnableWindow(bool enable) {
  if (impl_->node != nullptr) impl_->node->enabled = enable;
}

bool CWnd::IsWindowEnabled() const { return impl_->node != nullptr && impl_->node->enabled; }

void CWnd::ShowWindow(bool show) {
  if (impl_->node != nullptr) impl_->node->visible = show;
}

CWnd* CWnd::GetDlgItem(int id) const {
  detail::Node* root = impl_->node;
  if (root == nullptr) return nullptr;
  detail::Node* control = nullptr;
  if (root->dialog != nullptr) {
    control = detail::Backend::ControlNode(*root->dialog, id);
  } else {
    for (auto& c : root->children)
      if (c->id == id) {
        control = c.get();
        break;
      }
  }
  if (control == nullptr) return nullptr;
  if (control->attached != nullptr) return control->attached;
  auto& slot = impl_->items[id];
  if (!slot || detail::Backend::NodeOf(*slot) != control) {
    slot = detail::MakeControlObject(control);
    detail::Backend::Attach(*slot, control, id);
  }
  return slot.get();
}

void CWnd::SetIcon(HICON, bool) {}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return detail::QueueMessage(impl_->handle.load(), message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = impl_->handlers.find(message);
  if (it != impl_->handlers.end()) {
    auto handler = it->second;  // the handler may change the map
    return handler(wParam, lParam);
  }
  if (message == WM_TIMER) OnTimer(static_cast<UINT_PTR>(wParam));
  return 0;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT ms) {
  const uint64_t handle = impl_->handle.load();
  return handle != 0 ? detail::StartWindowTimer(handle, id, ms) : 0;
}

bool CWnd::KillTimer(UINT_PTR id) {
  const uint64_t handle = impl_->handle.load();
  return handle != 0 && detail::StopWindowTimer(handle, id);
}

void CWnd::Invalidate(bool) {}
void CWnd::UpdateWindow() {}
void CWnd::RedrawWindow() {}
void CWnd::SetRedraw(bool) {}

void CWnd::Detach() { detail::Backend::Lost(*this); }

void CWnd::OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
  impl_->handlers[message] = std::move(handler);
}

// ---- CDialog --------------------------------------------------------------------------

struct CDialog::Impl : detail::DialogFields {
  DialogTemplate tmpl;
  std::unique_ptr<detail::Node> root;
  bool child = false;
  std::vector<detail::Node*> controls;  // in template order
  int defaultId = IDOK;
};

CDialog::CDialog(int templateId, CWnd* parent) : dimpl_(std::make_unique<Impl>()) {
  dimpl_->templateId = templateId;
  dimpl_->parent = parent;
}

CDialog::~CDialog() { DestroyWindow(); }

int CDialog::GetTemplateId() const { return dimpl_->templateId; }
CWnd* CDialog::GetParent() const { return dimpl_->parent; }

detail::Node* detail::Backend::ControlNode(const CDialog& dialog, int id) {
  for (Node* c : dialog.dimpl_->controls)
    if (c->id == id) return c;
  return nullptr;
}

detail::Node* detail::Backend::Root(const CDialog& dialog) { return dialog.dimpl_->root.get(); }

bool CDialog::HasControl(int id) const { return detail::Backend::ControlNode(*this, id) != nullptr; }

// Makes the dialog's window and controls from its template; container is
// the parent of a child dialog.
bool detail::Backend::Build(CDialog& dialog, Node* container, bool child) {
  CDialog::Impl& d = *dialog.dimpl_;
  if (d.root) return true;
  const DialogTemplate* t = ResourceModule::Current().FindDialog(d.templateId);
  if (t == nullptr) return false;
  d.tmpl = *t;
  d.child = child;
  d.ended = false;
  d.result = 0;
  d.root = std::make_unique<detail::Node>();
  detail::Node* root = d.root.get();
  root->parent = container;
  root->className = "#dialog";
  root->style = t->style;
  root->text = t->caption;
  root->dialog = &dialog;
  const Size size = dialog.TemplatePixelSize();
  root->rect = Rect{0, 0, size.cx, size.cy};
  bool haveDefault = false;
  for (const ControlTemplate& ct : t->controls) {
    detail::Node* c = root->AddChild();
    c->className = ct.className;
    c->style = ct.style;
    c->id = ct.id;
    c->text = ct.text;
    c->visible = (ct.style & detail::WS_VISIBLE) != 0;
    c->enabled = (ct.style & detail::WS_DISABLED) == 0;
    c->rect = MapDialogRect(ct.rect, detail::kBaseX, detail::kBaseY);
    if (ct.className == "EDIT" || ct.className == "SysIPAddress32") c->text = CString();
    if (ct.className == "BUTTON" && (ct.style & detail::BS_TYPEMASK) == detail::BS_DEFPUSHBUTTON && !haveDefault) {
      haveDefault = true;
      d.defaultId = ct.id;
    }
    d.controls.push_back(c);
  }
  if (!haveDefault) d.defaultId = IDOK;
  detail::Backend::Attach(dialog, root, -1);
  return true;
}

bool detail::Backend::CreateChild(CDialog& dialog, Node* container) {
  auto& d = *dialog.dimpl_;
  if (d.root) return true;
  if (!Build(dialog, container, true)) return false;
  dialog.OnInitDialog();
  if (d.root) d.root->visible = true;
  return true;
}

intptr_t CDialog::DoModal() {
  if (detail::TheModalHook()) {
    ModalHook hook = detail::TheModalHook();
    if (!Create()) return -1;
    hook(*this);
    const intptr_t r = dimpl_->result;
    DestroyWindow();
    return r;
  }
  // Nobody to click: the run lasts until a handler ends it (a timer or a
  // posted message).
  if (!Create()) return -1;
  PumpMessagesUntil([this] { return dimpl_->ended || !dimpl_->root; }, INT32_MAX);
  const intptr_t r = dimpl_->result;
  DestroyWindow();
  return r;
}

void CDialog::EndDialog(intptr_t result) {
  dimpl_->result = result;
  dimpl_->ended = true;
  if (!dimpl_->child && dimpl_->root) dimpl_->root->visible = false;
}

intptr_t CDialog::GetResult() const { return dimpl_->result; }
bool CDialog::IsEnded() const { return dimpl_->ended; }

bool CDialog::Create() {
  if (dimpl_->root) return true;
  if (!detail::Backend::Build(*this, nullptr, false)) return false;
  OnInitDialog();
  if (!dimpl_->ended && dimpl_->root) {
    detail::PlaceTopLevel(dimpl_->root.get(), dimpl_->parent ? detail::NodeOf(dimpl_->parent) : nullptr);
    dimpl_->root->visible = true;
  }
  return true;
}

void CDialog::DestroyWindow() {
  if (!dimpl_->root) return;
  OnDestroy();
  dimpl_->controls.clear();
  std::unique_ptr<detail::Node> root = std::move(dimpl_->root);
  root.reset();  // lets go of every object attached to it and its controls
}

Size CDialog::TemplatePixelSize() const {
  const DialogTemplate* t = dimpl_->root ? &dimpl_->tmpl : ResourceModule::Current().FindDialog(dimpl_->templateId);
  if (t == nullptr) return {};
  const Rect r = MapDialogRect(Rect{0, 0, t->rect.cx, t->rect.cy}, detail::kBaseX, detail::kBaseY);
  return Size{r.cx, r.cy};
}

void CDialog::PressDefault() {
  detail::Node* control = detail::Backend::ControlNode(*this, dimpl_->defaultId);
  if (control != nullptr && (!control->enabled || !control->visible)) return;
  SendCommand(dimpl_->defaultId);
}

// ---- data exchange -----------------------------------------------------------------------

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  detail::Node* c = detail::Backend::ControlNode(*pDX->m_pDlgWnd, id);
  if (c == nullptr) return;
  if (pDX->m_bSaveAndValidate)
    value = c->text;
  else
    c->text = detail::CutToByteLimit(c, value);
}

void DDX_Radio(CDataExchange* pDX, int firstId, int& value) {
  const auto& controls = pDX->m_pDlgWnd->dimpl_->controls;
  size_t first = controls.size();
  for (size_t i = 0; i < controls.size(); ++i)
    if (controls[i]->id == firstId) {
      first = i;
      break;
    }
  if (first == controls.size()) return;
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (size_t i = first; i < controls.size(); ++i) {
    detail::Node* c = controls[i];
    if (i != first && (c->style & detail::WS_GROUP)) break;
    if (!c->IsRadio()) continue;
    if (pDX->m_bSaveAndValidate) {
      if (c->checked && value == -1) value = index;
    } else {
      c->checked = index == value;
    }
    ++index;
  }
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  detail::Node* c = detail::Backend::ControlNode(*pDX->m_pDlgWnd, id);
  if (c == nullptr) return;
  if (detail::Backend::NodeOf(control) != c) detail::Backend::Attach(control, c, id);
}

// ---- where windows open ---------------------------------------------------------------

namespace detail {

namespace {

// Whether a control of a page shows something: a blank text (the detail
// line before anything went wrong) does not.
bool ShowsSomething(const Node* control) {
  if (!control->visible) return false;
  if (control->className == "STATIC") {
    const std::string& t = control->text.str();
    return t.find_first_not_of(" \t\r\n") != std::string::npos || control->icon != nullptr ||
           control->bitmap != nullptr || (control->style & SS_TYPEMASK) == SS_ICON ||
           (control->style & SS_TYPEMASK) == SS_BITMAP;
  }
  return true;
}

Rect Union(const Rect& a, const Rect& b) {
  if (a.cx <= 0 || a.cy <= 0) return b;
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return Rect{x, y, std::max(a.x + a.cx, b.x + b.cx) - x, std::max(a.y + a.cy, b.y + b.cy) - y};
}

}  // namespace

void PlaceTopLevel(Node* window, const Node* owner) {
  const Node* top = owner;
  while (top != nullptr && top->parent != nullptr) top = top->parent;
  Rect keep{};
  if (owner != nullptr && owner != top) {
    for (const auto& c : owner->children)
      if (ShowsSomething(c.get())) keep = Union(keep, c->ScreenRect());
  }
  const Rect at =
      PlaceWindow(Size{window->rect.cx, window->rect.cy}, top != nullptr ? top->rect : Rect{}, keep, kWorkArea);
  window->rect.x = at.x;
  window->rect.y = at.y;
}

}  // namespace detail

}  // namespace ui
