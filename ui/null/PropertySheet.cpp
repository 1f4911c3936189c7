// PropertySheet.cpp - the null backend's wizard sheet (see PropertySheet.h):
// the pages one above the other in a page area under a header, the four
// buttons below, in memory; the handler order of the platform's sheet.
#include <algorithm>

#include "ui_internal.h"
#include "ui_test.h"

namespace ui {

// The pages' own code is in PropertyPage_common.cpp.

struct CPropertySheet::Impl {
  CString caption;
  CWnd* parent = nullptr;
  std::vector<CPropertyPage*> pages;
  std::vector<detail::Node*> containers;
  int active = -1;
  DWORD buttons = 0;
  intptr_t result = IDCANCEL;
  bool ended = false;
  bool modal = false;

  std::unique_ptr<detail::Node> window;
  detail::Node* pageArea = nullptr;
  detail::Node* back = nullptr;
  detail::Node* next = nullptr;
  detail::Node* finish = nullptr;
  detail::Node* cancel = nullptr;
  CString title, subtitle;
  bool headerShown = false;
  bool watermarkShown = false;
};

CPropertySheet::CPropertySheet(const CString& caption, CWnd* parent, int startPage) : sheet_(std::make_unique<Impl>()) {
  sheet_->caption = caption;
  sheet_->parent = parent;
  m_psh.pszCaption = caption;
  m_psh.nStartPage = startPage;
  m_psh.dwFlags = PSH_WIZARD;
  OnMessage(PSM_SETWIZBUTTONS, [this](WPARAM, LPARAM flags) {
    SetWizardButtons(static_cast<DWORD>(flags));
    return LRESULT(1);
  });
  OnMessage(PSM_PRESSBUTTON, [this](WPARAM button, LPARAM) {
    PressButton(static_cast<int>(button));
    return LRESULT(1);
  });
}

CPropertySheet::~CPropertySheet() {
  DestroyWindow();
  // Pages that are still there outlive the sheet.
  for (CPropertyPage* page : sheet_->pages) page->m_sheet = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  page->m_sheet = this;
  sheet_->pages.push_back(page);
  sheet_->containers.push_back(nullptr);
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
  Impl& s = *sheet_;
  const int index = GetPageIndex(page);
  if (index < 0) return;
  page->DestroyWindow();
  page->m_sheet = nullptr;
  if (detail::Node* container = s.containers[static_cast<size_t>(index)]) {
    auto& children = s.pageArea->children;
    children.erase(
        std::remove_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == container; }),
        children.end());
  }
  s.pages.erase(s.pages.begin() + index);
  s.containers.erase(s.containers.begin() + index);
  if (s.active == index) {
    s.active = -1;
    if (s.window && !s.pages.empty()) SetActivePage(std::min(index, GetPageCount() - 1));
  } else if (s.active > index) {
    --s.active;
  }
}

void CPropertySheet::SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }

int CPropertySheet::GetPageCount() const { return static_cast<int>(sheet_->pages.size()); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return sheet_->pages[static_cast<size_t>(index)];
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  for (int i = 0; i < GetPageCount(); ++i)
    if (sheet_->pages[static_cast<size_t>(i)] == page) return i;
  return -1;
}

int CPropertySheet::GetActiveIndex() const { return sheet_->active; }

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(sheet_->active); }

void CPropertySheet::BuildWindow() {
  Impl& s = *sheet_;
  s.window = std::make_unique<detail::Node>();
  s.window->className = "#sheet";
  s.window->text = s.caption;
  s.pageArea = s.window->AddChild();
  s.pageArea->visible = true;
  for (detail::Node** b : {&s.back, &s.next, &s.finish, &s.cancel}) {
    *b = s.window->AddChild();
    (*b)->className = "BUTTON";
    (*b)->visible = true;
  }
  s.buttons = 0;
  SetWizardButtons(0);
  LayoutSheet();
  detail::Backend::Attach(*this, s.window.get(), -1);
}

// The page area as large as the largest page, under a header; the buttons
// in a row below, as the platform's Wizard97 sheet lays them out.
void CPropertySheet::LayoutSheet() {
  Impl& s = *sheet_;
  Size page{};
  for (CPropertyPage* p : s.pages) {
    const Size size = p->TemplatePixelSize();
    page.cx = std::max(page.cx, size.cx);
    page.cy = std::max(page.cy, size.cy);
  }
  const int m = 11, headerHeight = 58;
  const Rect button = MapDialogRect(Rect{0, 0, 50, 14}, detail::kBaseX, detail::kBaseY);
  const int width = page.cx + 2 * m;
  s.pageArea->rect = Rect{m, headerHeight + m, page.cx, page.cy};
  const int buttonTop = headerHeight + m + page.cy + m;
  int x = width - m - button.cx;
  s.cancel->rect = Rect{x, buttonTop, button.cx, button.cy};
  x -= m + button.cx;
  s.next->rect = s.finish->rect = Rect{x, buttonTop, button.cx, button.cy};
  s.back->rect = Rect{x - button.cx, buttonTop, button.cx, button.cy};
  s.window->rect.cx = width;
  s.window->rect.cy = buttonTop + button.cy + m;
}

bool CPropertySheet::SetActivePage(int index) {
  Impl& s = *sheet_;
  if (!s.window || index < 0 || index >= GetPageCount()) return false;
  CPropertyPage* page = s.pages[static_cast<size_t>(index)];
  detail::Node*& container = s.containers[static_cast<size_t>(index)];
  if (container == nullptr) {
    container = s.pageArea->AddChild();
    container->rect = Rect{0, 0, s.pageArea->rect.cx, s.pageArea->rect.cy};
    if (!detail::Backend::CreateChild(*page, container)) {
      s.pageArea->children.pop_back();
      container = nullptr;
      return false;
    }
  }
  if (s.active >= 0 && s.active != index) {
    if (detail::Node* old = s.containers[static_cast<size_t>(s.active)]) old->visible = false;
  }
  s.active = index;
  ShowPage(index);
  page->OnSetActive();
  container->visible = true;
  return true;
}

void CPropertySheet::ShowPage(int index) {
  Impl& s = *sheet_;
  CPropertyPage* page = s.pages[static_cast<size_t>(index)];
  CString caption = s.caption;
  if (const DialogTemplate* t = ResourceModule::Current().FindDialog(page->GetTemplateId())) {
    if (!t->caption.IsEmpty()) caption = t->caption;
  }
  s.window->text = caption;
  const bool exterior = (page->m_psp.dwFlags & PSP_HIDEHEADER) != 0;
  s.headerShown = !exterior && (m_psh.dwFlags & PSH_WIZARD97) != 0;
  s.title = (page->m_psp.dwFlags & PSP_USEHEADERTITLE) ? page->m_psp.pszHeaderTitle : CString();
  s.subtitle = (page->m_psp.dwFlags & PSP_USEHEADERSUBTITLE) ? page->m_psp.pszHeaderSubTitle : CString();
  s.watermarkShown = exterior && (m_psh.dwFlags & PSH_WATERMARK) != 0 && m_psh.hbmWatermark != nullptr;
}

intptr_t CPropertySheet::DoModal() {
  if (GetPageCount() == 0) return -1;
  if (!Create()) return -1;
  Impl& s = *sheet_;
  s.modal = true;
  // Nobody to click: the run lasts until a handler ends it.
  PumpMessagesUntil([&s] { return s.ended; }, INT32_MAX);
  s.modal = false;
  DestroyWindow();
  return s.result;
}

bool CPropertySheet::Create() {
  Impl& s = *sheet_;
  if (GetPageCount() == 0) return false;
  if (s.window) return true;
  s.ended = false;
  s.result = IDCANCEL;
  BuildWindow();
  const int start = std::clamp(m_psh.nStartPage, 0, GetPageCount() - 1);
  if (!SetActivePage(start)) {
    DestroyWindow();
    return false;
  }
  detail::PlaceTopLevel(s.window.get(), s.parent != nullptr ? detail::NodeOf(s.parent) : nullptr);
  s.window->visible = true;
  return true;
}

void CPropertySheet::EndDialog(intptr_t result) {
  Impl& s = *sheet_;
  if (s.ended) return;
  s.ended = true;
  s.result = result;
  if (!s.modal) DestroyWindow();
}

intptr_t CPropertySheet::GetResult() const { return sheet_->result; }

bool CPropertySheet::IsEnded() const { return sheet_->ended; }

void CPropertySheet::DestroyWindow() {
  Impl& s = *sheet_;
  if (!s.window) return;
  for (size_t i = 0; i < s.pages.size(); ++i) {
    s.pages[i]->DestroyWindow();
    s.containers[i] = nullptr;
  }
  s.active = -1;
  std::unique_ptr<detail::Node> window = std::move(s.window);
  s.pageArea = s.back = s.next = s.finish = s.cancel = nullptr;
  window.reset();  // lets go of the sheet's object
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  Impl& s = *sheet_;
  s.buttons = flags;
  if (!s.window) return;
  s.back->enabled = (flags & PSWIZB_BACK) != 0;
  const bool finish = (flags & PSWIZB_FINISH) != 0;
  s.next->visible = !finish;
  s.finish->visible = finish;
  s.finish->enabled = true;
  s.next->enabled = (flags & PSWIZB_NEXT) != 0;
  s.cancel->enabled = true;
}

DWORD CPropertySheet::GetWizardButtons() const { return sheet_->buttons; }

void CPropertySheet::ProcessPendingInput() {
  detail::HoldMessages();
  detail::DeliverPendingInput();
  detail::ReleaseMessages();
}

bool CPropertySheet::IsButtonEnabled(int button) const {
  const Impl& s = *sheet_;
  if (!s.window) return false;
  const detail::Node* b = nullptr;
  switch (button) {
    case PSBTN_BACK: b = s.back; break;
    case PSBTN_NEXT: b = s.next; break;
    case PSBTN_FINISH: b = s.finish; break;
    case PSBTN_CANCEL: b = s.cancel; break;
    default: break;
  }
  return b != nullptr && b->visible && b->enabled;
}

CString CPropertySheet::GetHeaderTitle() const { return sheet_->window ? sheet_->title : CString(); }

CString CPropertySheet::GetHeaderSubTitle() const { return sheet_->window ? sheet_->subtitle : CString(); }

bool CPropertySheet::IsHeaderShown() const { return sheet_->window && sheet_->headerShown; }

bool CPropertySheet::IsWatermarkShown() const { return sheet_->window && sheet_->watermarkShown; }

HBITMAP CPropertySheet::GetHeaderBitmap() const {
  if (!sheet_->window || !sheet_->headerShown) return nullptr;
  return (m_psh.dwFlags & PSH_HEADER) ? m_psh.hbmHeader : nullptr;
}

}  // namespace ui
