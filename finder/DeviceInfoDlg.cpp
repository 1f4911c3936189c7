#include "DeviceInfoDlg.h"

#include "DialogSupport.h"
#include "resource.h"

namespace finder {

CDeviceInfoDlg::CDeviceInfoDlg(ui::CWnd* parent) : ui::CDialog(IDD_DEVICE_INFO, parent) {}

void CDeviceInfoDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::CDialog::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_DETAILS_GROUP, m_detailsGroup);
  ui::DDX_Control(pDX, IDC_DETAILS, m_details);
  ui::DDX_Text(pDX, IDC_DETAILS, m_detailsText);
}

bool CDeviceInfoDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  SetTextFromTable(*this, IDS_INFO_CAPTION);
  SetTextFromTable(m_detailsGroup, IDS_INFO_GROUP);
  if (m_device != nullptr) m_detailsText = app::FormatDeviceDetails(*m_device, IDS_DEVICE_INFO_FORMAT);
  UpdateData(false);
  return true;
}

}  // namespace finder
