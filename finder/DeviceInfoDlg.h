// DeviceInfoDlg.h - the device information dialog: everything the selected
// device reported in its discovery answer, as one block of text.
#ifndef FINDER_DEVICEINFODLG_H
#define FINDER_DEVICEINFODLG_H

#include "addp.h"
#include "ui.h"

namespace finder {

class CDeviceInfoDlg : public ui::CDialog {
 public:
  explicit CDeviceInfoDlg(ui::CWnd* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;

  // The selected row's record; the main window's list owns it.
  ADDPDeviceInfo* m_device = nullptr;
  ui::CString m_detailsText;  // 1019

  ui::CButton m_detailsGroup;  // 1034
  ui::CStatic m_details;       // 1019
};

}  // namespace finder

#endif  // FINDER_DEVICEINFODLG_H
