// controls.cpp - the null backend's controls: the state a toolkit's
// widgets would hold (rows of a report list, the parts of an address field,
// a progress bar's range, a button's check), and the notifications the
// platform's controls send to their dialog.
#include <algorithm>

#include "hooks_internal.h"
#include "ui_internal.h"

namespace ui {

namespace detail {

std::unique_ptr<CWnd> MakeControlObject(const Node* node) {
  const CString& c = node->className;
  if (c == "BUTTON") return std::make_unique<CButton>();
  if (c == "STATIC") return std::make_unique<CStatic>();
  if (c == "EDIT") return std::make_unique<CEdit>();
  if (c == "SysListView32") return std::make_unique<CListCtrl>();
  if (c == "SysIPAddress32") return std::make_unique<CIPAddressCtrl>();
  if (c == "msctls_progress32") return std::make_unique<CProgressCtrl>();
  return std::make_unique<CWnd>();
}

void SetButtonCheck(Node* button, bool checked) {
  if (button == nullptr) return;
  button->checked = checked;
  if (!checked || (button->style & BS_TYPEMASK) != BS_AUTORADIOBUTTON || button->parent == nullptr) return;
  // The auto radio buttons between two WS_GROUP controls exclude each other.
  auto& siblings = button->parent->children;
  size_t at = 0;
  while (at < siblings.size() && siblings[at].get() != button) ++at;
  size_t first = at;
  while (first > 0 && !(siblings[first]->style & WS_GROUP)) --first;
  for (size_t i = first; i < siblings.size(); ++i) {
    Node* n = siblings[i].get();
    if (i != first && (n->style & WS_GROUP)) break;
    if (n != button && n->IsRadio()) n->checked = false;
  }
}

CString CutToByteLimit(const Node* edit, const CString& text) {
  if (edit == nullptr || edit->byteLimit < 0 || text.GetLength() <= edit->byteLimit) return text;
  size_t keep = static_cast<size_t>(edit->byteLimit);
  while (keep > 0 && (static_cast<unsigned char>(text.str()[keep]) & 0xC0) == 0x80) --keep;
  return CString(text.GetString(), keep);
}

}  // namespace detail

namespace {

detail::Node* N(const CWnd* w) { return detail::NodeOf(w); }

void Notify(const detail::Node* control, int code) {
  if (CDialog* dialog = detail::OwningDialog(control == nullptr ? nullptr : control->parent))
    detail::Dispatch::Notify(*dialog, control->id, code);
}

bool ValidRow(const detail::Node* n, int index) {
  return n != nullptr && index >= 0 && index < static_cast<int>(n->rows.size());
}

}  // namespace

// ---- CListCtrl ------------------------------------------------------------------------------

int CListCtrl::InsertColumn(int column, const CString& heading, DWORD, int widthPixels) {
  detail::Node* n = N(this);
  if (n == nullptr || column < 0) return -1;
  column = std::min(column, static_cast<int>(n->columns.size()));
  n->columns.insert(n->columns.begin() + column, detail::Node::Column{heading, widthPixels});
  for (auto& row : n->rows)
    if (static_cast<int>(row.texts.size()) > column) row.texts.insert(row.texts.begin() + column, CString());
  return column;
}

int CListCtrl::InsertItem(int index, const CString& itemText) {
  detail::Node* n = N(this);
  if (n == nullptr || index < 0) return -1;
  index = std::min(index, static_cast<int>(n->rows.size()));
  detail::Node::Row row;
  row.texts.push_back(itemText);
  n->rows.insert(n->rows.begin() + index, std::move(row));
  return index;
}

bool CListCtrl::SetItemText(int index, int subItem, const CString& itemText) {
  detail::Node* n = N(this);
  if (!ValidRow(n, index) || subItem < 0) return false;
  auto& texts = n->rows[static_cast<size_t>(index)].texts;
  if (static_cast<int>(texts.size()) <= subItem) texts.resize(static_cast<size_t>(subItem) + 1);
  texts[static_cast<size_t>(subItem)] = itemText;
  return true;
}

CString CListCtrl::GetItemText(int index, int subItem) const {
  const detail::Node* n = N(this);
  if (!ValidRow(n, index) || subItem < 0) return {};
  const auto& texts = n->rows[static_cast<size_t>(index)].texts;
  return subItem < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(subItem)] : CString();
}

bool CListCtrl::SetItemData(int index, void* data) {
  detail::Node* n = N(this);
  if (!ValidRow(n, index)) return false;
  n->rows[static_cast<size_t>(index)].data = data;
  return true;
}

void* CListCtrl::GetItemData(int index) const {
  const detail::Node* n = N(this);
  return ValidRow(n, index) ? n->rows[static_cast<size_t>(index)].data : nullptr;
}

int CListCtrl::GetItemCount() const {
  const detail::Node* n = N(this);
  return n != nullptr ? static_cast<int>(n->rows.size()) : 0;
}

bool CListCtrl::DeleteItem(int index) {
  detail::Node* n = N(this);
  if (!ValidRow(n, index)) return false;
  n->rows.erase(n->rows.begin() + index);
  return true;
}

bool CListCtrl::DeleteAllItems() {
  detail::Node* n = N(this);
  if (n == nullptr) return false;
  n->rows.clear();
  return true;
}

int CListCtrl::GetNextItem(int start, int flags) const {
  const detail::Node* n = N(this);
  if (n == nullptr) return -1;
  for (int i = std::max(start + 1, 0); i < static_cast<int>(n->rows.size()); ++i) {
    const UINT state = n->rows[static_cast<size_t>(i)].state;
    if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

bool CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  detail::Node* n = N(this);
  if (n == nullptr || (index != -1 && !ValidRow(n, index))) return false;
  bool changed = false;
  auto set = [&](detail::Node::Row& row, UINT s, UINT m) {
    const UINT now = (row.state & ~m) | (s & m);
    if (now != row.state) changed = true;
    row.state = now;
  };
  for (int i = 0; i < static_cast<int>(n->rows.size()); ++i) {
    auto& row = n->rows[static_cast<size_t>(i)];
    if (index == -1 || i == index) {
      set(row, state, mask);
    } else {
      // One focused row; one selected row in a single-selection list.
      UINT clear = 0;
      if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) clear |= LVIS_FOCUSED;
      if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (n->style & detail::LVS_SINGLESEL))
        clear |= LVIS_SELECTED;
      if (clear != 0) set(row, 0, clear);
    }
  }
  if (changed) Notify(n, LVN_ITEMCHANGED);
  return true;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
  const detail::Node* n = N(this);
  return ValidRow(n, index) ? n->rows[static_cast<size_t>(index)].state & mask : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  detail::Node* n = N(this);
  if (n == nullptr) return 0;
  const DWORD old = n->exStyle;
  n->exStyle = style;
  return old;
}

DWORD CListCtrl::GetExtendedStyle() const {
  const detail::Node* n = N(this);
  return n != nullptr ? n->exStyle : 0;
}

int CListCtrl::GetColumnCount() const {
  const detail::Node* n = N(this);
  return n != nullptr ? static_cast<int>(n->columns.size()) : 0;
}

CString CListCtrl::GetColumnHeading(int column) const {
  const detail::Node* n = N(this);
  if (n == nullptr || column < 0 || column >= static_cast<int>(n->columns.size())) return {};
  return n->columns[static_cast<size_t>(column)].heading;
}

int CListCtrl::GetColumnWidth(int column) const {
  const detail::Node* n = N(this);
  if (n == nullptr || column < 0 || column >= static_cast<int>(n->columns.size())) return 0;
  return n->columns[static_cast<size_t>(column)].width;
}

void CListCtrl::ClickItem(int index) {
  detail::Node* n = N(this);
  if (n == nullptr) return;
  SetItemState(-1, 0, LVIS_SELECTED);
  if (ValidRow(n, index)) SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  Notify(n, NM_CLICK);
}

// ---- CIPAddressCtrl ---------------------------------------------------------------------------

void CIPAddressCtrl::SetAddress(DWORD address) {
  SetAddress(static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
             static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address));
}

void CIPAddressCtrl::SetAddress(uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3) {
  detail::Node* n = N(this);
  if (n == nullptr) return;
  const uint8_t parts[4] = {f0, f1, f2, f3};
  for (int i = 0; i < 4; ++i) n->parts[i] = parts[i];
}

int CIPAddressCtrl::GetAddress(DWORD& address) const {
  const detail::Node* n = N(this);
  address = 0;
  if (n == nullptr) return 0;
  int filled = 0;
  for (int i = 0; i < 4; ++i) {
    address = (address << 8) | static_cast<DWORD>(std::max(n->parts[i], 0));
    if (n->parts[i] >= 0) ++filled;
  }
  return filled;
}

void CIPAddressCtrl::ClearAddress() {
  if (detail::Node* n = N(this))
    for (int& part : n->parts) part = -1;
}

bool CIPAddressCtrl::IsBlank() const {
  const detail::Node* n = N(this);
  return n == nullptr || std::all_of(std::begin(n->parts), std::end(n->parts), [](int p) { return p < 0; });
}

// ---- CProgressCtrl ----------------------------------------------------------------------------

void CProgressCtrl::SetRange(int lower, int upper) {
  if (detail::Node* n = N(this)) {
    n->lower = lower;
    n->upper = upper;
    n->pos = std::clamp(n->pos, lower, std::max(lower, upper));
  }
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  const detail::Node* n = N(this);
  lower = n != nullptr ? n->lower : 0;
  upper = n != nullptr ? n->upper : 0;
}

int CProgressCtrl::SetPos(int pos) {
  detail::Node* n = N(this);
  if (n == nullptr) return 0;
  const int old = n->pos;
  n->pos = std::clamp(pos, n->lower, std::max(n->lower, n->upper));
  return old;
}

int CProgressCtrl::GetPos() const {
  const detail::Node* n = N(this);
  return n != nullptr ? n->pos : 0;
}

int CProgressCtrl::SetStep(int step) {
  detail::Node* n = N(this);
  if (n == nullptr) return 0;
  const int old = n->step;
  n->step = step;
  return old;
}

int CProgressCtrl::StepIt() {
  detail::Node* n = N(this);
  if (n == nullptr) return 0;
  const int old = n->pos;
  int pos = old + n->step;
  // Past the end the bar starts over, as the platform's does.
  if (pos > n->upper) pos = n->lower + (pos - n->upper);
  n->pos = std::clamp(pos, n->lower, std::max(n->lower, n->upper));
  return old;
}

int CProgressCtrl::OffsetPos(int delta) {
  detail::Node* n = N(this);
  if (n == nullptr) return 0;
  const int old = n->pos;
  n->pos = std::clamp(old + delta, n->lower, std::max(n->lower, n->upper));
  return old;
}

// ---- CButton, CEdit, CStatic ----------------------------------------------------------------

bool CButton::GetCheck() const {
  const detail::Node* n = N(this);
  return n != nullptr && n->checked;
}

void CButton::SetCheck(bool checked) { detail::SetButtonCheck(N(this), checked); }

void CButton::Click() {
  detail::Node* n = N(this);
  if (n == nullptr || !n->enabled) return;
  const DWORD type = n->style & detail::BS_TYPEMASK;
  if (type == detail::BS_AUTOCHECKBOX) detail::SetButtonCheck(n, !n->checked);
  if (type == detail::BS_AUTORADIOBUTTON) detail::SetButtonCheck(n, true);
  if (CDialog* dialog = detail::OwningDialog(n->parent)) detail::Dispatch::Command(*dialog, n->id);
}

void CEdit::LimitText(int maxBytes) {
  detail::Node* n = N(this);
  if (n == nullptr || maxBytes < 0) return;
  n->byteLimit = maxBytes;
  n->text = detail::CutToByteLimit(n, n->text);
}

void CStatic::SetIcon(HICON icon) {
  if (detail::Node* n = N(this)) n->icon = icon;
}

void CStatic::SetBitmap(HBITMAP bitmap) {
  if (detail::Node* n = N(this)) n->bitmap = bitmap;
}

}  // namespace ui
