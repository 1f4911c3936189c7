// sheet_buttons.cpp - the wizard sheet's buttons as the platform's sheet
// handles them, for a backend that draws the sheet itself (qt/, null/):
// which handlers are asked in which order (PropertySheet.h). A backend over
// the platform's own sheet (win32/) leaves it out.
#include "PropertySheet.h"

namespace ui {

void CPropertySheet::PressButton(int button) {
  switch (button) {
    case PSBTN_BACK: OnBack(); break;
    case PSBTN_NEXT: OnNext(); break;
    case PSBTN_FINISH: OnFinish(); break;
    case PSBTN_CANCEL: OnCancelPressed(); break;
    default: break;
  }
}

namespace {

// The page a wizard handler's result names: 0 the adjacent one (step), -1
// none, any other value the page of that template; -1 when there is none.
int TargetPage(const CPropertySheet& sheet, LRESULT go, int step) {
  if (go == -1) return -1;
  if (go == 0) {
    const int target = sheet.GetActiveIndex() + step;
    return target >= 0 && target < sheet.GetPageCount() ? target : -1;
  }
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    if (sheet.GetPage(i)->GetTemplateId() == go) return i;
  }
  return -1;
}

}  // namespace

// Back and Next as the platform's sheet has them (PropertySheet.h): the
// page's OnWizardBack / OnWizardNext first, then, when it names a page to
// go to, OnKillActive, which may still keep the page.
void CPropertySheet::OnBack() {
  CPropertyPage* page = GetActivePage();
  if (page == nullptr || IsEnded()) return;
  const int target = TargetPage(*this, page->OnWizardBack(), -1);
  if (target < 0 || IsEnded() || GetActivePage() != page) return;
  if (!page->OnKillActive()) return;
  SetActivePage(target);
}

void CPropertySheet::OnNext() {
  CPropertyPage* page = GetActivePage();
  if (page == nullptr || IsEnded()) return;
  const int target = TargetPage(*this, page->OnWizardNext(), 1);
  if (target < 0 || IsEnded() || GetActivePage() != page) return;
  if (!page->OnKillActive()) return;
  SetActivePage(target);
}

void CPropertySheet::OnFinish() {
  CPropertyPage* page = GetActivePage();
  if (page == nullptr || IsEnded()) return;
  if (!page->OnWizardFinish()) return;
  EndDialog(ID_WIZFINISH);
}

void CPropertySheet::OnCancelPressed() {
  if (IsEnded()) return;
  EndDialog(IDCANCEL);
}

}  // namespace ui
