// PropertySheet.cpp - the wizard on the platform's own property sheet
// (PropertySheet with PSH_WIZARD97): its header band, watermark, buttons and
// their rules are the platform's; the pages are the layer's dialogs, told
// PSN_SETACTIVE, PSN_KILLACTIVE, PSN_WIZBACK, PSN_WIZNEXT and PSN_WIZFINISH.
#include "ui_internal.h"

#include <algorithm>
#include <vector>

namespace ui {

// The pages' own code is in PropertyPage_common.cpp.

// ---- sheet ---------------------------------------------------------------------

struct CPropertySheet::Impl {
  CString caption;
  CWnd* parent = nullptr;
  std::vector<CPropertyPage*> pages;
  std::vector<std::wstring> texts;  // titles the page descriptors point into
  intptr_t result = 0;
  bool ended = false;
};

namespace {

CPropertySheet* g_creating = nullptr;  // the sheet PropertySheetW is making

// The Wizard97 header band ends at the etched line under it (0x3027); the
// pages with a header sit below that line. comctl32 (as Wine, where the
// programs are tried, has it) draws the subtitle from 25 pixels down, 40
// from the left, up to 69 from the right (the header picture's place),
// broken into lines, and cuts what does not fit above the line. A subtitle
// that needs more lines makes the band grow, as the Qt sheet's does: the
// line, the pages under it, the lower line and the buttons move down and
// the sheet grows by as much.
constexpr int kHeaderLineId = 0x3027;
constexpr int kSubtitleTop = 25, kSubtitleLeft = 40, kSubtitleRightReserve = 69;

void GrowHeaderForSubtitles(HWND hwnd) {
  auto* sheet = dynamic_cast<CPropertySheet*>(detail::Backend::FromHwnd(hwnd));
  HWND line = GetDlgItem(hwnd, kHeaderLineId);
  if (sheet == nullptr || line == nullptr || !(sheet->m_psh.dwFlags & PSH_WIZARD97)) return;
  RECT client{}, lineRect{};
  GetClientRect(hwnd, &client);
  GetWindowRect(line, &lineRect);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&lineRect), 2);
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  int needed = 0;
  for (int i = 0; i < sheet->GetPageCount(); ++i) {
    const CPropertyPage* page = sheet->GetPage(i);
    if ((page->m_psp.dwFlags & PSP_HIDEHEADER) || !(page->m_psp.dwFlags & PSP_USEHEADERSUBTITLE)) continue;
    const std::wstring text = detail::Wide(page->m_psp.pszHeaderSubTitle);
    RECT r{kSubtitleLeft, kSubtitleTop, client.right - kSubtitleRightReserve, kSubtitleTop};
    DrawTextW(dc, text.c_str(), -1, &r, DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
    needed = std::max(needed, static_cast<int>(r.bottom) + 2);
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  const int grow = needed - (lineRect.top - 1);
  if (grow <= 0) return;
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
    if (r.top >= lineRect.top)
      SetWindowPos(child, nullptr, r.left, r.top + grow, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT frame{};
  GetWindowRect(hwnd, &frame);
  SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + grow,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The sheet's own window procedure, subclassed: its header band grows for
// the subtitles, and it opens where the layer's windows open (centred over
// the owner, or on the work area), once its size is final, when it is first
// shown.
::LRESULT CALLBACK SheetSubclass(HWND hwnd, ::UINT message, ::WPARAM wParam, ::LPARAM lParam, ::UINT_PTR id,
                                 DWORD_PTR) {
  if (message == WM_SHOWWINDOW && wParam && !GetPropW(hwnd, L"ui.placed")) {
    SetPropW(hwnd, L"ui.placed", reinterpret_cast<HANDLE>(1));
    GrowHeaderForSubtitles(hwnd);
    detail::PlaceTopLevel(hwnd, GetWindow(hwnd, GW_OWNER));
  } else if (message == WM_NCDESTROY) {
    RemovePropW(hwnd, L"ui.placed");
    RemoveWindowSubclass(hwnd, SheetSubclass, id);
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

int CALLBACK SheetCallback(HWND hwnd, ::UINT message, ::LPARAM) {
  if (message == PSCB_INITIALIZED && g_creating != nullptr) {
    detail::Backend::Attach(*g_creating, hwnd, 0);
    detail::SetProgramIcon(hwnd);
    SetWindowSubclass(hwnd, SheetSubclass, 1, 0);
  }
  return 0;
}

// A page's OnWizardBack / OnWizardNext names the page to go to by its
// template id; the sheet knows pages made from a template in memory
// (PSP_DLGINDIRECT) by that template's address. 0 (the adjacent page) and
// -1 (stay) pass as they are, as does an id no page has (the sheet stays).
LRESULT PageToGoTo(const CPropertyPage& page, LRESULT go) {
  if (go == 0 || go == -1 || page.GetSheet() == nullptr) return go;
  const CPropertySheet& sheet = *page.GetSheet();
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    if (sheet.GetPage(i)->GetTemplateId() == go)
      return reinterpret_cast<LRESULT>(detail::FindDialogTemplate(static_cast<int>(go)));
  }
  return -1;
}

INT_PTR CALLBACK PageProc(HWND hwnd, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    auto* page = reinterpret_cast<CPropertyPage*>(psp->lParam);
    detail::Backend::Attach(*page, hwnd, page->GetTemplateId());
    detail::FitAddressFields(hwnd);
    page->OnInitDialog();
    return TRUE;
  }
  auto* page = dynamic_cast<CPropertyPage*>(detail::Backend::FromHwnd(hwnd));
  if (page == nullptr) return FALSE;
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    auto reply = [&](LRESULT r) {
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, r);
      return TRUE;
    };
    switch (header->code) {
      case PSN_SETACTIVE: return reply(page->OnSetActive() ? 0 : -1);
      case PSN_KILLACTIVE: return reply(page->OnKillActive() ? FALSE : TRUE);
      case PSN_WIZBACK: return reply(PageToGoTo(*page, page->OnWizardBack()));
      case PSN_WIZNEXT: return reply(PageToGoTo(*page, page->OnWizardNext()));
      case PSN_WIZFINISH: {
        const bool finish = page->OnWizardFinish();
        if (finish && page->GetSheet() != nullptr) page->GetSheet()->EndDialog(ID_WIZFINISH);
        return reply(finish ? FALSE : TRUE);
      }
      case PSN_RESET:
        if (page->GetSheet() != nullptr) page->GetSheet()->EndDialog(IDCANCEL);
        return reply(0);
      default: break;
    }
  }
  INT_PTR handled = FALSE;
  detail::Backend::DispatchDialog(*page, hwnd, message, wParam, lParam, &handled);
  if (message == WM_NCDESTROY) page->Detach();
  return handled;
}

}  // namespace

CPropertySheet::CPropertySheet(const CString& caption, CWnd* parent, int startPage) : sheet_(std::make_unique<Impl>()) {
  sheet_->caption = caption;
  sheet_->parent = parent;
  m_psh.pszCaption = caption;
  m_psh.nStartPage = startPage;
  m_psh.dwFlags = PSH_WIZARD;
}

CPropertySheet::~CPropertySheet() {
  for (CPropertyPage* page : sheet_->pages) page->m_sheet = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  if (page == nullptr) return;
  page->m_sheet = this;
  sheet_->pages.push_back(page);
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
  auto& pages = sheet_->pages;
  pages.erase(std::remove(pages.begin(), pages.end(), page), pages.end());
  if (page != nullptr) page->m_sheet = nullptr;
}

void CPropertySheet::SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
int CPropertySheet::GetPageCount() const { return static_cast<int>(sheet_->pages.size()); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? sheet_->pages[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  auto it = std::find(sheet_->pages.begin(), sheet_->pages.end(), page);
  return it == sheet_->pages.end() ? -1 : static_cast<int>(it - sheet_->pages.begin());
}

int CPropertySheet::GetActiveIndex() const {
  HWND hwnd = detail::Backend::Hwnd(*this);
  if (hwnd == nullptr) return -1;
  HWND current = SheetCurrentPage(hwnd);
  return current ? SheetPageIndex(hwnd, current) : -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

bool CPropertySheet::SetActivePage(int index) {
  HWND hwnd = detail::Backend::Hwnd(*this);
  return hwnd != nullptr && SendMessageW(hwnd, PSM_SETCURSEL, static_cast<WPARAM>(index), 0) != 0;
}

namespace {

// The sheet's header and the pages' descriptors, from the layer's.
struct Descriptors {
  PROPSHEETHEADERW header{};
  std::vector<HPROPSHEETPAGE> pages;
};

}  // namespace

static bool BuildDescriptors(CPropertySheet& sheet, std::vector<CPropertyPage*>& pages,
                             std::vector<std::wstring>& texts, CWnd* parent, Descriptors* out) {
  texts.clear();
  texts.reserve(pages.size() * 2 + 1);
  texts.push_back(detail::Wide(sheet.m_psh.pszCaption));
  for (CPropertyPage* page : pages) {
    const DLGTEMPLATE* t = detail::FindDialogTemplate(page->GetTemplateId());
    if (t == nullptr) return false;
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_DLGINDIRECT |
                  (page->m_psp.dwFlags & (PSP_HASHELP | PSP_HIDEHEADER | PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE));
    psp.hInstance = GetModuleHandleW(nullptr);
    psp.pResource = t;
    psp.pfnDlgProc = PageProc;
    psp.lParam = reinterpret_cast<LPARAM>(page);
    texts.push_back(detail::Wide(page->m_psp.pszHeaderTitle));
    psp.pszHeaderTitle = texts.back().c_str();
    texts.push_back(detail::Wide(page->m_psp.pszHeaderSubTitle));
    psp.pszHeaderSubTitle = texts.back().c_str();
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&psp);
    if (handle == nullptr) return false;
    out->pages.push_back(handle);
  }
  PROPSHEETHEADERW& h = out->header;
  h.dwSize = sizeof h;
  h.dwFlags = sheet.m_psh.dwFlags | PSH_USECALLBACK;
  h.hwndParent = parent ? detail::Backend::Hwnd(*parent) : nullptr;
  h.hInstance = GetModuleHandleW(nullptr);
  h.pszCaption = texts.front().c_str();
  h.nPages = static_cast<UINT>(out->pages.size());
  h.nStartPage = static_cast<UINT>(std::max(sheet.m_psh.nStartPage, 0));
  h.phpage = out->pages.data();
  h.pfnCallback = SheetCallback;
  h.hbmWatermark = reinterpret_cast<::HBITMAP>(sheet.m_psh.hbmWatermark);
  // Wine's sheet draws the header picture into a 49 x 49 pixel box at every
  // DPI and cuts a larger one: it gets the picture at 100 %.
  h.hbmHeader = reinterpret_cast<::HBITMAP>(detail::UnscaledBitmap(sheet.m_psh.hbmHeader));
  return true;
}

intptr_t CPropertySheet::DoModal() {
  if (sheet_->pages.empty()) return -1;
  Descriptors d;
  if (!BuildDescriptors(*this, sheet_->pages, sheet_->texts, sheet_->parent, &d)) return -1;
  sheet_->ended = false;
  sheet_->result = 0;
  for (CPropertyPage* page : sheet_->pages) page->m_firstSetActive = true;
  g_creating = this;
  const INT_PTR r = PropertySheetW(&d.header);
  g_creating = nullptr;
  Detach();
  if (!sheet_->ended) sheet_->result = r > 0 ? ID_WIZFINISH : IDCANCEL;
  sheet_->ended = true;
  return sheet_->result;
}

bool CPropertySheet::Create() {
  if (detail::Backend::Hwnd(*this) != nullptr) return true;
  if (sheet_->pages.empty()) return false;
  Descriptors d;
  if (!BuildDescriptors(*this, sheet_->pages, sheet_->texts, sheet_->parent, &d)) return false;
  d.header.dwFlags |= PSH_MODELESS;
  sheet_->ended = false;
  g_creating = this;
  const INT_PTR r = PropertySheetW(&d.header);
  g_creating = nullptr;
  return r != 0 && r != -1;
}

void CPropertySheet::EndDialog(intptr_t result) {
  sheet_->result = result;
  sheet_->ended = true;
}

intptr_t CPropertySheet::GetResult() const { return sheet_->result; }
bool CPropertySheet::IsEnded() const { return sheet_->ended; }

void CPropertySheet::DestroyWindow() {
  HWND hwnd = detail::Backend::Hwnd(*this);
  if (hwnd == nullptr) return;
  Detach();
  ::DestroyWindow(hwnd);
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  HWND hwnd = detail::Backend::Hwnd(*this);
  if (hwnd != nullptr) PostMessageW(hwnd, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}

namespace {
constexpr int kBackId = 0x3023;
constexpr int kNextId = 0x3024;
constexpr int kFinishId = 0x3025;

int ButtonId(int button) {
  switch (button) {
    case PSBTN_BACK: return kBackId;
    case PSBTN_NEXT: return kNextId;
    case PSBTN_FINISH: return kFinishId;
    case PSBTN_CANCEL: return IDCANCEL;
    default: return 0;
  }
}
}  // namespace

bool CPropertySheet::IsButtonEnabled(int button) const {
  HWND hwnd = detail::Backend::Hwnd(*this);
  HWND b = hwnd ? ::GetDlgItem(hwnd, ButtonId(button)) : nullptr;
  return b != nullptr && ::IsWindowVisible(b) && ::IsWindowEnabled(b);
}

DWORD CPropertySheet::GetWizardButtons() const {
  DWORD flags = 0;
  if (IsButtonEnabled(PSBTN_BACK)) flags |= PSWIZB_BACK;
  if (IsButtonEnabled(PSBTN_NEXT)) flags |= PSWIZB_NEXT;
  if (IsButtonEnabled(PSBTN_FINISH)) flags |= PSWIZB_FINISH;
  return flags;
}

void CPropertySheet::PressButton(int button) {
  HWND hwnd = detail::Backend::Hwnd(*this);
  if (hwnd != nullptr) PostMessageW(hwnd, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
}

void CPropertySheet::ProcessPendingInput() {
  HWND hwnd = detail::Backend::Hwnd(*this);
  if (hwnd == nullptr) return;
  MSG msg;
  auto pump = [&](UINT first, UINT last) {
    while (PeekMessageW(&msg, nullptr, first, last, PM_REMOVE)) {
      if (!SheetIsDialogMessage(hwnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  };
  // Keys (Escape; Alt+F4, which posts SC_CLOSE), clicks in the windows and
  // on their frames (the close box), then the window commands those posted
  // and the one the window manager's close request became (SC_CLOSE): each
  // reaches the sheet as its Cancel does.
  pump(WM_KEYFIRST, WM_KEYLAST);
  pump(WM_MOUSEFIRST, WM_MOUSELAST);
  pump(WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK);
  pump(WM_SYSCOMMAND, WM_SYSCOMMAND);
  // A click on Cancel closes the sheet: it tells the pages PSN_RESET.
  if (SheetCurrentPage(hwnd) == nullptr) sheet_->ended = true;
}

CString CPropertySheet::GetHeaderTitle() const {
  CPropertyPage* page = GetActivePage();
  return page ? page->m_psp.pszHeaderTitle : CString();
}

CString CPropertySheet::GetHeaderSubTitle() const {
  CPropertyPage* page = GetActivePage();
  return page ? page->m_psp.pszHeaderSubTitle : CString();
}

bool CPropertySheet::IsHeaderShown() const {
  CPropertyPage* page = GetActivePage();
  return page != nullptr && (m_psh.dwFlags & PSH_WIZARD97) && !(page->m_psp.dwFlags & PSP_HIDEHEADER);
}

bool CPropertySheet::IsWatermarkShown() const {
  CPropertyPage* page = GetActivePage();
  return page != nullptr && (m_psh.dwFlags & PSH_WATERMARK) && (page->m_psp.dwFlags & PSP_HIDEHEADER);
}

HBITMAP CPropertySheet::GetHeaderBitmap() const { return (m_psh.dwFlags & PSH_HEADER) ? m_psh.hbmHeader : nullptr; }

}  // namespace ui
