#include "SummaryPage.h"

#include "Resource.h"
#include "WizardText.h"

ui::CString BuildConfigurationReport(const WizardState& state) {
  const std::string mac = wizard::FormatMac(state.device.macAddress);
  const std::string product = wizard::RecordText(state.device.productName);
  std::string ip, mask, gateway;
  if (state.useDhcp) {
    ip = mask = gateway = ui::LoadStringOrEmpty(IDS_BY_DHCP).str();
  } else {
    ip = wizard::DottedDecimal(state.staticIp);
    mask = wizard::DottedDecimal(state.staticMask);
    gateway = wizard::DottedDecimal(state.staticGateway);
  }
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
  UpdateData(false);
  return CWizardPage::OnSetActive();
}
