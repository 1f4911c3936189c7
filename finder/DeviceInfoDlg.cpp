#include "DeviceInfoDlg.h"

#include "DeviceOps.h"
#include "resource.h"

namespace finder {

CDeviceInfoDlg::CDeviceInfoDlg(ui::CWnd* parent) : ui::CDialog(IDD_DEVICE_INFO, parent) {}

void CDeviceInfoDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::CDialog::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_DETAILS_GROUP, detailsGroup);
  ui::DDX_Control(pDX, IDC_DETAILS, details);
  ui::DDX_Text(pDX, IDC_DETAILS, detailsText);
}

bool CDeviceInfoDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  SetTextFromTable(*this, IDS_INFO_CAPTION);
  SetTextFromTable(detailsGroup, IDS_INFO_GROUP);
  if (device != nullptr) detailsText = FormatDeviceDetails(*device);
  UpdateData(false);
  return true;
}

}  // namespace finder
