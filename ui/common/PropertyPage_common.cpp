// PropertyPage_common.cpp - what a wizard page does the same on every backend:
// its header texts, its way to the sheet, and its data exchanged as it is
// shown and left.
#include "PropertySheet.h"

namespace ui {

CPropertyPage::CPropertyPage(int templateId, int headerTitleId, int headerSubTitleId) : CDialog(templateId) {
  m_psp.dwSize = PROPSHEETPAGE_V2_SIZE;
  m_psp.pszTemplate = templateId;
  if (headerTitleId != 0) {
    m_psp.pszHeaderTitle = LoadStringOrEmpty(headerTitleId);
    m_psp.dwFlags |= PSP_USEHEADERTITLE;
  }
  if (headerSubTitleId != 0) {
    m_psp.pszHeaderSubTitle = LoadStringOrEmpty(headerSubTitleId);
    m_psp.dwFlags |= PSP_USEHEADERSUBTITLE;
  }
}

CPropertyPage::~CPropertyPage() {
  if (m_sheet != nullptr) m_sheet->RemovePage(this);
}

CPropertySheet* CPropertyPage::GetSheet() const { return m_sheet; }

void CPropertyPage::SetWizardButtons(DWORD flags) {
  if (m_sheet != nullptr) m_sheet->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}

bool CPropertyPage::OnSetActive() {
  if (m_firstSetActive) {
    m_firstSetActive = false;
  } else {
    UpdateData(false);
  }
  return true;
}

bool CPropertyPage::OnKillActive() {
  UpdateData(true);
  return true;
}

LRESULT CPropertyPage::OnWizardBack() { return 0; }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
bool CPropertyPage::OnWizardFinish() { return true; }

}  // namespace ui
