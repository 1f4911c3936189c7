// WizardSheet.h - Setupra's wizard: six pages in a fixed order.
#ifndef WIZARD_WIZARDSHEET_H
#define WIZARD_WIZARDSHEET_H

#include "DiscoveryPage.h"
#include "NetworkSettingsPage.h"
#include "PropertySheet.h"
#include "SaveSettingsPage.h"
#include "SummaryPage.h"
#include "WelcomePage.h"
#include "WizardState.h"

namespace wizard {

// The sheet owns its pages and its two pictures; all its work is done in the
// constructor. The watermark is picture 130; the header picture is 129, or
// 141 when 129 cannot be loaded; a picture that cannot be loaded is not used.
class CWizardSheet : public ui::CPropertySheet {
 public:
  explicit CWizardSheet(WizardState& state = TheWizardState());
  ~CWizardSheet() override;

  CWelcomePage m_welcomePage;
  CDiscoveryPage m_discoveryPage;
  CNetworkSettingsPage m_networkPage;
  CSummaryPage m_summaryPage;
  CSaveSettingsPage m_savePage;
  CFinishPage m_finishPage;

  ui::HBITMAP m_watermark = nullptr;
  ui::HBITMAP m_header = nullptr;
};

}  // namespace wizard

#endif  // WIZARD_WIZARDSHEET_H
