/*
 * Builds the configuration report from the shared wizard state and shows it on the summary page.
 * Each activation rebuilds the text, so choices changed after going Back appear in it.
 */
#include "SummaryPage.h"

#include "DeviceText.h"
#include "resource.h"

namespace wizard {

ui::CString BuildConfigurationReport(const WizardState& state) {
  const ui::CString mac = app::MacText(state.device, true);
  const ui::CString product = app::RecordText(state.device.productName);
  ui::CString ip, mask, gateway;
  if (state.useDhcp) {
    // Fixed addresses in the state are ignored here, even if filled in earlier.
    ip = mask = gateway = ui::LoadStringOrEmpty(IDS_BY_DHCP);
  } else {
    ip = ui::DottedDecimal(state.staticIp);
    mask = ui::DottedDecimal(state.staticMask);
    gateway = ui::DottedDecimal(state.staticGateway);
  }
  // Argument order must match the placeholders in IDS_REPORT: product, MAC, address, mask,
  // gateway.
  return ui::FormatString(ui::LoadStringOrEmpty(IDS_REPORT), product.c_str(), mac.c_str(), ip.c_str(), mask.c_str(),
                          gateway.c_str());
}

CSummaryPage::CSummaryPage(WizardState& state)
    : CWizardPage(IDD_SUMMARY, IDS_SUMMARY_TITLE, IDS_SUMMARY_SUBTITLE), m_state(state) {}

void CSummaryPage::DoDataExchange(ui::CDataExchange* pDX) {
  CWizardPage::DoDataExchange(pDX);
  ui::DDX_Text(pDX, IDC_REPORT, m_report);
}

bool CSummaryPage::OnSetActive() {
  SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  m_report = BuildConfigurationReport(m_state);
  // false copies m_report into the control, so the text must be built first.
  UpdateData(false);
  return CWizardPage::OnSetActive();
}

}  // namespace wizard
