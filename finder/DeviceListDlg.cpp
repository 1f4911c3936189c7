#include "DeviceListDlg.h"

#include "DeviceInfoDlg.h"
#include "DeviceOps.h"
#include "IpSettingsDlg.h"
#include "LibraryWindow.h"
#include "ListLimit.h"
#include "RebootDlg.h"
#include "resource.h"

namespace finder {

CDeviceListDlg::CDeviceListDlg(ui::CWnd* parent)
    : ui::CDialog(IDD_DEVICE_LIST, parent), m_maxDeviceRows(app::kMaxListRows) {
  m_icon = ui::LoadIcon(IDR_MAINFRAME);

  OnMessage(WM_START_SEARCH, [this](ui::WPARAM w, ui::LPARAM l) { return OnStartSearch(w, l); });
  OnMessage(WM_SEARCH_RESULTS, [this](ui::WPARAM w, ui::LPARAM l) { return OnSearchResults(w, l); });
  OnCommand(IDC_OPEN_WEB, [this] { OnOpenWebInterface(); });
  OnCommand(IDC_CONFIGURE_IP, [this] { OnConfigureIp(); });
  OnCommand(IDC_DEVICE_INFO, [this] { OnDeviceInfo(); });
  OnCommand(IDC_REBOOT_DEVICE, [this] { OnRebootDevice(); });
  OnCommand(IDC_REFRESH, [this] { OnRefresh(); });
  OnNotify(IDC_DEVICE_LIST, ui::NM_CLICK, [this](ui::LRESULT* result) { OnListClick(result); });
}

CDeviceListDlg::~CDeviceListDlg() {
  // A window that was never destroyed still owns its search and its rows.
  if (IsWindow()) DestroyWindow();
  if (!m_destroyed && m_searchHandle != nullptr) {
    ADDPStopSearch(m_searchHandle);
    ADDPClose(m_searchHandle);
    m_searchHandle = nullptr;
  }
}

void CDeviceListDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::CDialog::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_DEVICE_LIST, m_deviceList);
  ui::DDX_Control(pDX, IDC_LIST_TITLE, m_listTitle);
  ui::DDX_Control(pDX, IDC_TASKS_GROUP, m_tasksGroup);
  ui::DDX_Control(pDX, IDC_OPEN_WEB, m_openWebButton);
  ui::DDX_Control(pDX, IDC_CONFIGURE_IP, m_configureIpButton);
  ui::DDX_Control(pDX, IDC_DEVICE_INFO, m_deviceInfoButton);
  ui::DDX_Control(pDX, IDC_REBOOT_DEVICE, m_rebootButton);
  ui::DDX_Control(pDX, IDC_REFRESH, m_refreshButton);
  ui::DDX_Control(pDX, IDC_IP_VIEW_GROUP, m_ipViewGroup);
  ui::DDX_Control(pDX, IDC_IP_VIEW, m_ipView);
  ui::DDX_Control(pDX, ui::IDCANCEL, m_closeButton);
  ui::DDX_Text(pDX, IDC_IP_VIEW, m_ipViewText);
}

bool CDeviceListDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();

  SetIcon(m_icon, true);
  SetIcon(m_icon, false);

  SetTextFromTable(m_listTitle, IDS_LIST_TITLE);
  SetTextFromTable(m_tasksGroup, IDS_TASKS);
  SetTextFromTable(m_openWebButton, IDS_OPEN_WEB);
  SetTextFromTable(m_configureIpButton, IDS_CONFIGURE_IP);
  SetTextFromTable(m_deviceInfoButton, IDS_DEVICE_INFO);
  SetTextFromTable(m_rebootButton, IDS_REBOOT_DEVICE);
  SetTextFromTable(m_refreshButton, IDS_REFRESH);
  SetTextFromTable(m_ipViewGroup, IDS_IP_VIEW_GROUP);
  SetTextFromTable(m_closeButton, IDS_CLOSE);

  m_deviceList.InsertColumn(0, ui::LoadStringOrEmpty(IDS_COL_IP), ui::LVCFMT_LEFT, 95);
  m_deviceList.InsertColumn(1, ui::LoadStringOrEmpty(IDS_COL_MAC), ui::LVCFMT_LEFT, 110);
  m_deviceList.InsertColumn(2, ui::LoadStringOrEmpty(IDS_COL_HOST), ui::LVCFMT_LEFT, 100);
  m_deviceList.InsertColumn(3, ui::LoadStringOrEmpty(IDS_COL_PRODUCT), ui::LVCFMT_LEFT, 120);
  m_deviceList.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT);

  UpdateData(false);

  m_searchHandle = ADDPOpen(kMagic);
  RefreshList();
  return true;
}

void CDeviceListDlg::InsertPlaceholder(int textId, int index) {
  const int row = m_deviceList.InsertItem(index, ui::LoadStringOrEmpty(textId));
  m_deviceList.SetItemData(row, nullptr);
}

void CDeviceListDlg::RefreshList() {
  ADDPStopSearch(m_searchHandle);
  m_deviceList.SetRedraw(false);
  ClearList();
  InsertPlaceholder(IDS_SEARCHING);
  m_deviceList.SetRedraw(true);
  m_deviceList.RedrawWindow();
  PostMessage(WM_START_SEARCH);
}

void CDeviceListDlg::ClearList() {
  // Every row's record is freed, then the rows go at once (removing them one
  // by one from the top takes seconds with ten thousand rows).
  const int rows = m_deviceList.GetItemCount();
  for (int i = 0; i < rows; ++i) {
    delete static_cast<ADDPDeviceInfo*>(m_deviceList.GetItemData(i));
    m_deviceList.SetItemData(i, nullptr);
  }
  m_deviceList.DeleteAllItems();
  m_deviceRows = 0;
  m_listFull = false;
}

ui::LRESULT CDeviceListDlg::OnStartSearch(ui::WPARAM, ui::LPARAM) {
  ADDPStartAsyncSearchMessage(m_searchHandle, app::LibraryWindow(*this), WM_SEARCH_RESULTS, 0);
  SetTimer(SEARCH_TIMER_ID, kSearchTimeoutMs);
  return 0;
}

ui::LRESULT CDeviceListDlg::OnSearchResults(ui::WPARAM, ui::LPARAM) {
  const ui::CString searching = ui::LoadStringOrEmpty(IDS_SEARCHING);
  if (m_deviceList.GetItemCount() > 0 && m_deviceList.GetItemText(0, 0) == searching) m_deviceList.DeleteItem(0);

  ADDPDeviceInfo buffer;
  while (ADDPGetSearchResultCount(m_searchHandle) > 0) {
    // A full list takes no more rows; its last row says so (ListLimit.h).
    if (m_deviceRows >= m_maxDeviceRows) {
      if (!m_listFull) InsertPlaceholder(IDS_LIST_FULL, m_deviceList.GetItemCount());
      m_listFull = true;
      app::DropWaitingResults(m_searchHandle);
      break;
    }
    if (ADDPGetSearchResults(m_searchHandle, &buffer, 1) != 1) break;
    ++m_deviceRows;
    auto* record = new ADDPDeviceInfo(buffer);
    const int row = m_deviceList.InsertItem(m_deviceList.GetItemCount(), ui::DottedDecimal(record->ipAddress));
    m_deviceList.SetItemText(row, 1, MacText(*record, true));
    m_deviceList.SetItemText(row, 2, RecordText(record->hostName));
    m_deviceList.SetItemText(row, 3, RecordText(record->productName));
    m_deviceList.SetItemData(row, record);
  }

  if (m_deviceList.GetItemCount() > 0) {
    m_deviceList.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
  } else {
    InsertPlaceholder(IDS_NO_DEVICES);
  }
  return 0;
}

void CDeviceListDlg::OnTimer(ui::UINT_PTR id) {
  KillTimer(SEARCH_TIMER_ID);
  if (m_deviceList.GetItemCount() > 0 && m_deviceList.GetItemText(0, 0) == ui::LoadStringOrEmpty(IDS_SEARCHING)) {
    ClearList();
    InsertPlaceholder(IDS_NO_DEVICES);
  }
  ui::CDialog::OnTimer(id);
}

void CDeviceListDlg::OnDestroy() {
  if (!m_destroyed) {
    m_destroyed = true;
    ADDPStopSearch(m_searchHandle);
    ADDPClose(m_searchHandle);
    m_searchHandle = nullptr;
    ClearList();
    KillTimer(SEARCH_TIMER_ID);
  }
  ui::CDialog::OnDestroy();
}

ADDPDeviceInfo* CDeviceListDlg::GetSelectedDevice() const {
  const int index = m_deviceList.GetNextItem(-1, ui::LVNI_SELECTED);
  if (index < 0 || index >= m_deviceList.GetItemCount()) return nullptr;
  return static_cast<ADDPDeviceInfo*>(m_deviceList.GetItemData(index));
}

void CDeviceListDlg::ShowNoDeviceSelected() {
  m_ipViewText = ui::LoadStringOrEmpty(IDS_NO_DEVICE_SELECTED);
  UpdateData(false);
}

void CDeviceListDlg::OnListClick(ui::LRESULT* result) {
  if (const ADDPDeviceInfo* device = GetSelectedDevice()) {
    m_ipViewText = FormatIpViewText(*device);
    UpdateData(false);
  } else {
    ShowNoDeviceSelected();
  }
  if (result != nullptr) *result = 0;
}

void CDeviceListDlg::OnOpenWebInterface() {
  const ADDPDeviceInfo* device = GetSelectedDevice();
  if (device == nullptr) {
    ShowNoDeviceSelected();
    return;
  }
  ui::OpenUrl(this, "http://" + ui::DottedDecimal(device->ipAddress));
}

void CDeviceListDlg::RefreshTwice() {
  ui::CWaitCursor wait;
  RefreshList();
  ui::Sleep(kRefreshPauseMs);
  RefreshList();
  wait.Restore();
}

void CDeviceListDlg::OnConfigureIp() {
  ADDPDeviceInfo* device = GetSelectedDevice();
  if (device == nullptr) {
    ShowNoDeviceSelected();
    return;
  }
  {
    CIpSettingsDlg dialog(this);
    dialog.m_device = device;
    dialog.DoModal();
  }
  RefreshTwice();
}

void CDeviceListDlg::OnRebootDevice() {
  ADDPDeviceInfo* device = GetSelectedDevice();
  if (device == nullptr) {
    ShowNoDeviceSelected();
    return;
  }
  {
    CRebootDlg dialog(this);
    dialog.m_device = device;
    dialog.DoModal();
  }
  RefreshTwice();
}

void CDeviceListDlg::OnDeviceInfo() {
  ADDPDeviceInfo* device = GetSelectedDevice();
  if (device == nullptr) {
    ShowNoDeviceSelected();
    return;
  }
  CDeviceInfoDlg dialog(this);
  dialog.m_device = device;
  dialog.DoModal();
}

void CDeviceListDlg::OnRefresh() { RefreshList(); }

}  // namespace finder
