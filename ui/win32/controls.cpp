// controls.cpp - the Windows backend's controls: the common controls
// library's list view (columns at the layer's 96 dots per inch, note rows
// drawn across the row), IP address field, progress bar, buttons, statics
// and edit fields (a limit in bytes of UTF-8).
#include "ui_internal.h"

#include "hooks_internal.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace ui {

using detail::ClassOf;
using detail::WindowText;

namespace {

std::unordered_map<HWND, int>& EditByteLimits() {
  static std::unordered_map<HWND, int> limits;
  return limits;
}

}  // namespace

// An edit field's text cut to its limit in bytes of UTF-8, at a character.
void detail::EnforceByteLimit(HWND edit) {
  auto it = EditByteLimits().find(edit);
  if (it == EditByteLimits().end()) return;
  const CString text = WindowText(edit);
  if (text.GetLength() <= it->second) return;
  size_t keep = static_cast<size_t>(it->second);
  while (keep > 0 && (static_cast<unsigned char>(text.str()[keep]) & 0xC0) == 0x80) --keep;
  // The caret stays where the typing left it (at the end of the cut text
  // when that is shorter): the next letter lands where the user expects.
  DWORD caret = 0;
  ::SendMessageW(edit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  const std::wstring cut = detail::Wide(CString(text.GetString(), keep));
  SetWindowTextW(edit, cut.c_str());
  const WPARAM at = std::min<WPARAM>(caret, cut.size());
  ::SendMessageW(edit, EM_SETSEL, at, static_cast<LPARAM>(at));
}

void detail::ForgetByteLimits(HWND dialog) {
  for (auto it = EditByteLimits().begin(); it != EditByteLimits().end();)
    it = IsChild(dialog, it->first) ? EditByteLimits().erase(it) : std::next(it);
}

// ---- list views -------------------------------------------------------------------

namespace {
// The DPI a list view's column widths were made for.
constexpr wchar_t kColumnDpi[] = L"ui.columnDpi";

int ColumnDpi(HWND list) {
  const auto stored = reinterpret_cast<intptr_t>(GetPropW(list, kColumnDpi));
  if (stored > 0) return static_cast<int>(stored);
  const int dpi = detail::WindowDpi(list);
  SetPropW(list, kColumnDpi, reinterpret_cast<HANDLE>(static_cast<intptr_t>(dpi)));
  return dpi;
}
}  // namespace

void detail::RescaleListColumns(HWND dialog) {
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (_wcsicmp(ClassOf(child).c_str(), WC_LISTVIEWW) != 0) continue;
    const int before = ColumnDpi(child);
    const int now = WindowDpi(child);
    if (now == before) continue;
    HWND header = reinterpret_cast<HWND>(::SendMessageW(child, LVM_GETHEADER, 0, 0));
    const int columns = header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    for (int c = 0; c < columns; ++c) {
      const int width = static_cast<int>(::SendMessageW(child, LVM_GETCOLUMNWIDTH, c, 0));
      ::SendMessageW(child, LVM_SETCOLUMNWIDTH, c, MulDiv(width, now, before));
    }
    SetPropW(child, kColumnDpi, reinterpret_cast<HANDLE>(static_cast<intptr_t>(now)));
  }
}

namespace {

// A note row of a list ("No Devices Found.", "Searching..."): text in the
// first column only and no data.
bool IsNoteRow(HWND list, int row) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) || item.lParam != 0) return false;
  HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  const int columns = header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
  for (int column = 1; column < columns; ++column) {
    wchar_t text[2] = {};
    LVITEMW sub{};
    sub.iSubItem = column;
    sub.pszText = text;
    sub.cchTextMax = 2;
    if (::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub)) > 0) return false;
  }
  return true;
}

}  // namespace

// The list's custom drawing: a note row is drawn across the whole row, so
// that it is never cut at the first column's edge; every other row is the
// list's own.
LRESULT detail::DrawListRow(NMLVCUSTOMDRAW* draw) {
  HWND list = draw->nmcd.hdr.hwndFrom;
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  const int row = static_cast<int>(draw->nmcd.dwItemSpec);
  if (!IsNoteRow(list, row)) return CDRF_DODEFAULT;
  RECT bounds{LVIR_BOUNDS, 0, 0, 0}, label{LVIR_LABEL, 0, 0, 0};
  ::SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
  ::SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&label));
  const bool selected = (::SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  HDC dc = draw->nmcd.hdc;
  FillRect(dc, &bounds, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  wchar_t text[256] = {};
  LVITEMW item{};
  item.pszText = text;
  item.cchTextMax = 256;
  ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  RECT at = bounds;
  at.left = label.left + 2 * GetSystemMetrics(SM_CXEDGE);  // the list's own text margin
  DrawTextW(dc, text, -1, &at, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  return CDRF_SKIPDEFAULT;
}

// The address controls' four fields are edits that draw their digits after
// the edit's default margins; in a field as narrow as an 80-unit control
// gives them, a three-digit octet then loses its last digit. Without the
// margins every octet fits.
void detail::FitAddressFields(HWND dialog) {
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (_wcsicmp(ClassOf(child).c_str(), WC_IPADDRESSW) != 0) continue;
    for (HWND field = ::GetWindow(child, GW_CHILD); field != nullptr; field = ::GetWindow(field, GW_HWNDNEXT))
      ::SendMessageW(field, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
  }
}

// ---- controls -----------------------------------------------------------------------

namespace {
HWND H(const CWnd* w) { return detail::Backend::Hwnd(*w); }
}  // namespace

// Column widths are the layer's pixels (96 dots per inch), scaled to the
// list's DPI, so that a column holds the same text at every DPI.
int CListCtrl::InsertColumn(int column, const CString& heading, DWORD format, int widthPixels) {
  std::wstring text = detail::Wide(heading);
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
  c.fmt = static_cast<int>(format);
  c.cx = MulDiv(widthPixels, ColumnDpi(H(this)), 96);
  c.pszText = text.data();
  c.iSubItem = column;
  return static_cast<int>(::SendMessageW(H(this), LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&c)));
}

int CListCtrl::InsertItem(int index, const CString& itemText) {
  std::wstring text = detail::Wide(itemText);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = index;
  item.pszText = text.data();
  item.lParam = 0;
  return static_cast<int>(::SendMessageW(H(this), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool CListCtrl::SetItemText(int index, int subItem, const CString& itemText) {
  std::wstring text = detail::Wide(itemText);
  LVITEMW item{};
  item.iSubItem = subItem;
  item.pszText = text.data();
  return ::SendMessageW(H(this), LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item)) != 0;
}

CString CListCtrl::GetItemText(int index, int subItem) const {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const LRESULT n = ::SendMessageW(H(this), LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
    if (n < static_cast<LRESULT>(buffer.size()) - 1) return detail::Utf8(buffer.data(), static_cast<int>(n));
    buffer.resize(buffer.size() * 2);
  }
}

bool CListCtrl::SetItemData(int index, void* data) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  item.lParam = reinterpret_cast<LPARAM>(data);
  return ::SendMessageW(H(this), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

void* CListCtrl::GetItemData(int index) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  if (!::SendMessageW(H(this), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<void*>(item.lParam);
}

int CListCtrl::GetItemCount() const { return static_cast<int>(::SendMessageW(H(this), LVM_GETITEMCOUNT, 0, 0)); }
bool CListCtrl::DeleteItem(int index) { return ::SendMessageW(H(this), LVM_DELETEITEM, index, 0) != 0; }
bool CListCtrl::DeleteAllItems() { return ::SendMessageW(H(this), LVM_DELETEALLITEMS, 0, 0) != 0; }

int CListCtrl::GetNextItem(int start, int flags) const {
  return static_cast<int>(::SendMessageW(H(this), LVM_GETNEXTITEM, start, flags));
}

bool CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  return ::SendMessageW(H(this), LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item)) != 0;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
  return static_cast<UINT>(::SendMessageW(H(this), LVM_GETITEMSTATE, index, mask));
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  return static_cast<DWORD>(::SendMessageW(H(this), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style));
}

DWORD CListCtrl::GetExtendedStyle() const {
  return static_cast<DWORD>(::SendMessageW(H(this), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}

int CListCtrl::GetColumnCount() const {
  HWND header = reinterpret_cast<HWND>(::SendMessageW(H(this), LVM_GETHEADER, 0, 0));
  return header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

CString CListCtrl::GetColumnHeading(int column) const {
  wchar_t buffer[256] = {};
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT;
  c.pszText = buffer;
  c.cchTextMax = 256;
  if (!::SendMessageW(H(this), LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&c))) return {};
  return detail::Utf8(buffer, -1);
}

int CListCtrl::GetColumnWidth(int column) const {
  const int width = static_cast<int>(::SendMessageW(H(this), LVM_GETCOLUMNWIDTH, column, 0));
  return MulDiv(width, 96, ColumnDpi(H(this)));
}

void CListCtrl::ClickItem(int index) {
  SetItemState(-1, 0, LVIS_SELECTED);
  if (index >= 0) SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  if (auto* dialog = dynamic_cast<CDialog*>(detail::Backend::FromHwnd(::GetParent(H(this)))))
    detail::Dispatch::Notify(*dialog, GetDlgCtrlID(), detail::kListClick);
}

void CIPAddressCtrl::SetAddress(DWORD address) { ::SendMessageW(H(this), IPM_SETADDRESS, 0, address); }

void CIPAddressCtrl::SetAddress(uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3) {
  SetAddress((DWORD(f0) << 24) | (DWORD(f1) << 16) | (DWORD(f2) << 8) | DWORD(f3));
}

int CIPAddressCtrl::GetAddress(DWORD& address) const {
  ::DWORD value = 0;
  const LRESULT filled = ::SendMessageW(H(this), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value));
  address = value;
  return static_cast<int>(filled);
}

void CIPAddressCtrl::ClearAddress() { ::SendMessageW(H(this), IPM_CLEARADDRESS, 0, 0); }
bool CIPAddressCtrl::IsBlank() const { return ::SendMessageW(H(this), IPM_ISBLANK, 0, 0) != 0; }

void CProgressCtrl::SetRange(int lower, int upper) { ::SendMessageW(H(this), PBM_SETRANGE32, lower, upper); }

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  PBRANGE range{};
  ::SendMessageW(H(this), PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  lower = range.iLow;
  upper = range.iHigh;
}

int CProgressCtrl::SetPos(int pos) { return static_cast<int>(::SendMessageW(H(this), PBM_SETPOS, pos, 0)); }
int CProgressCtrl::GetPos() const { return static_cast<int>(::SendMessageW(H(this), PBM_GETPOS, 0, 0)); }
int CProgressCtrl::SetStep(int step) { return static_cast<int>(::SendMessageW(H(this), PBM_SETSTEP, step, 0)); }
int CProgressCtrl::StepIt() { return static_cast<int>(::SendMessageW(H(this), PBM_STEPIT, 0, 0)); }
int CProgressCtrl::OffsetPos(int delta) { return static_cast<int>(::SendMessageW(H(this), PBM_DELTAPOS, delta, 0)); }

bool CButton::GetCheck() const { return ::SendMessageW(H(this), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void CButton::SetCheck(bool checked) { ::SendMessageW(H(this), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }
void CButton::Click() { ::SendMessageW(H(this), BM_CLICK, 0, 0); }

void CEdit::LimitText(int maxBytes) {
  HWND hwnd = H(this);
  if (hwnd == nullptr || maxBytes < 0) return;
  // Characters first (never more characters than bytes), then the bytes of
  // UTF-8 on every change (EN_UPDATE, in the dialog's procedure).
  ::SendMessageW(hwnd, EM_LIMITTEXT, static_cast<WPARAM>(maxBytes), 0);
  EditByteLimits()[hwnd] = maxBytes;
  detail::EnforceByteLimit(hwnd);
}

void CStatic::SetIcon(HICON icon) {
  ::SendMessageW(H(this), STM_SETICON, reinterpret_cast<WPARAM>(reinterpret_cast<::HICON>(icon)), 0);
}

void CStatic::SetBitmap(HBITMAP bitmap) {
  ::SendMessageW(H(this), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(reinterpret_cast<::HBITMAP>(bitmap)));
}

}  // namespace ui
