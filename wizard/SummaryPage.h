// SummaryPage.h - page 4 of Setupra: the report of what will be written.
#ifndef WIZARD_SUMMARYPAGE_H
#define WIZARD_SUMMARYPAGE_H

#include "WizardPage.h"
#include "WizardState.h"

namespace wizard {

// The configuration report (text 40): product, MAC address and the three
// addresses, or text 41 for each of them when DHCP was chosen.
ui::CString BuildConfigurationReport(const WizardState& state);

class CSummaryPage : public CWizardPage {
 public:
  explicit CSummaryPage(WizardState& state);

  void DoDataExchange(ui::CDataExchange* pDX) override;
  bool OnSetActive() override;

  ui::CString m_report;  // 1038

 private:
  WizardState& m_state;
};

}  // namespace wizard

#endif  // WIZARD_SUMMARYPAGE_H
