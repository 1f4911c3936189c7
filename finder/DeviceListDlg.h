// DeviceListDlg.h - Scoutra's main window: the list of devices that answer
// a discovery search, the IP setting view panel of the clicked device, and
// the task buttons.
#ifndef FINDER_DEVICELISTDLG_H
#define FINDER_DEVICELISTDLG_H

#include "SearchList.h"
#include "addp.h"
#include "ui.h"

namespace finder {

class CDeviceListDlg : public ui::CDialog {
 public:
  // Private messages and the search timer.
  static constexpr ui::UINT WM_START_SEARCH = ui::WM_APP + 1;
  static constexpr ui::UINT WM_SEARCH_RESULTS = ui::WM_APP + 2;
  static constexpr ui::UINT_PTR SEARCH_TIMER_ID = 0x8003;
  static constexpr ui::UINT kSearchTimeoutMs = 60000;
  // Between the two refreshes after a dialog that changed a device.
  static constexpr ui::UINT kRefreshPauseMs = 5000;

  explicit CDeviceListDlg(ui::CWnd* parent = nullptr);
  ~CDeviceListDlg() override;

  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnDestroy() override;
  void OnTimer(ui::UINT_PTR id) override;

  // Restarts the search: the list shows "Searching..." until answers come.
  void RefreshList();
  // Removes every row and frees the records the rows own.
  void ClearList();
  ui::LRESULT OnStartSearch(ui::WPARAM wParam, ui::LPARAM lParam);
  ui::LRESULT OnSearchResults(ui::WPARAM wParam, ui::LPARAM lParam);

  // The record of the selected row, or null (nothing or a placeholder
  // selected). The record stays the row's.
  ADDPDeviceInfo* GetSelectedDevice() const;
  void ShowNoDeviceSelected();
  void OnListClick(ui::LRESULT* result);

  // Task buttons.
  void OnOpenWebInterface();
  void OnConfigureIp();
  void OnRebootDevice();
  void OnDeviceInfo();
  void OnRefresh();

  // Fields exchanged with the controls, the handle and the controls.
  ui::CString m_ipViewText;
  ADDPHandle m_searchHandle = nullptr;
  ui::HICON m_icon = nullptr;
  ui::CListCtrl m_deviceList;
  ui::CStatic m_listTitle;
  ui::CButton m_tasksGroup;
  ui::CButton m_openWebButton;
  ui::CButton m_configureIpButton;
  ui::CButton m_deviceInfoButton;
  ui::CButton m_rebootButton;
  ui::CButton m_refreshButton;
  ui::CButton m_ipViewGroup;
  ui::CStatic m_ipView;
  ui::CButton m_closeButton;
  // The most device rows the list takes (app::kMaxListRows; tests lower it).
  int m_maxDeviceRows;

 private:
  // After the IP settings and reboot dialogs: two refreshes, 5 s apart.
  void RefreshTwice();
  bool m_destroyed = false;
  app::SearchList m_rows;  // m_deviceList's rows and their records
};

}  // namespace finder

#endif  // FINDER_DEVICELISTDLG_H
