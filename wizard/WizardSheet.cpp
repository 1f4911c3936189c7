/*
 * Assembles the wizard: the constructor sets the sheet flags, attaches whichever pictures load and
 * adds the pages. Four pages receive the same state by reference, so it must outlive the sheet.
 */
#include "WizardSheet.h"

#include "resource.h"

namespace wizard {

CWizardSheet::CWizardSheet(WizardState& state)
    : CPropertySheet(ui::CString(), nullptr, 0),
      m_discoveryPage(state),
      m_networkPage(state),
      m_summaryPage(state),
      m_savePage(state) {
  m_psh.dwFlags &= ~(ui::PSH_HASHELP | ui::PSH_WIZARDCONTEXTHELP);
  m_psh.dwFlags |= ui::PSH_WIZARD | ui::PSH_WIZARD97;

  m_watermark = ui::LoadBitmap(IDB_WATERMARK);
  if (m_watermark != nullptr) {
    m_psh.hbmWatermark = m_watermark;
    m_psh.dwFlags |= ui::PSH_WATERMARK | ui::PSH_USEHBMWATERMARK;
  }
  // The last picture that loads wins: 129 replaces 141, which stays only if 129 fails.
  for (int id : {IDB_HEADER_SMALL, IDB_HEADER}) {
    ui::HBITMAP header = ui::LoadBitmap(id);
    if (header == nullptr) continue;
    m_header = header;
    m_psh.hbmHeader = m_header;
    m_psh.dwFlags |= ui::PSH_HEADER | ui::PSH_USEHBMHEADER;
  }

  // The order of these calls is the order in which Next steps through the pages.
  AddPage(&m_welcomePage);
  AddPage(&m_discoveryPage);
  AddPage(&m_networkPage);
  AddPage(&m_summaryPage);
  AddPage(&m_savePage);
  AddPage(&m_finishPage);
}

CWizardSheet::~CWizardSheet() {
  // The window goes first, while the pages it shows still live.
  DestroyWindow();
}

}  // namespace wizard
