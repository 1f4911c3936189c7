#include "DeviceListDlg.h"

#include "DeviceInfoDlg.h"
#include "DeviceOps.h"
#include "IpSettingsDlg.h"
#include "LibraryWindow.h"
#include "RebootDlg.h"
#include "resource.h"

namespace finder {

CDeviceListDlg::CDeviceListDlg(ui::CWnd* parent) : ui::CDialog(IDD_DEVICE_LIST, parent) {
  icon = ui::LoadIcon(IDR_MAINFRAME);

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
  if (!destroyed_ && searchHandle != nullptr) {
    ADDPStopSearch(searchHandle);
    ADDPClose(searchHandle);
    searchHandle = nullptr;
  }
}

void CDeviceListDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::CDialog::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_DEVICE_LIST, deviceList);
  ui::DDX_Control(pDX, IDC_LIST_TITLE, listTitle);
  ui::DDX_Control(pDX, IDC_TASKS_GROUP, tasksGroup);
  ui::DDX_Control(pDX, IDC_OPEN_WEB, openWebButton);
  ui::DDX_Control(pDX, IDC_CONFIGURE_IP, configureIpButton);
  ui::DDX_Control(pDX, IDC_DEVICE_INFO, deviceInfoButton);
  ui::DDX_Control(pDX, IDC_REBOOT_DEVICE, rebootButton);
  ui::DDX_Control(pDX, IDC_REFRESH, refreshButton);
  ui::DDX_Control(pDX, IDC_IP_VIEW_GROUP, ipViewGroup);
  ui::DDX_Control(pDX, IDC_IP_VIEW, ipView);
  ui::DDX_Control(pDX, ui::IDCANCEL, closeButton);
  ui::DDX_Text(pDX, IDC_IP_VIEW, ipViewText);
}

bool CDeviceListDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();

  SetIcon(icon, true);
  SetIcon(icon, false);

  SetTextFromTable(listTitle, IDS_LIST_TITLE);
  SetTextFromTable(tasksGroup, IDS_TASKS);
  SetTextFromTable(openWebButton, IDS_OPEN_WEB);
  SetTextFromTable(configureIpButton, IDS_CONFIGURE_IP);
  SetTextFromTable(deviceInfoButton, IDS_DEVICE_INFO);
  SetTextFromTable(rebootButton, IDS_REBOOT_DEVICE);
  SetTextFromTable(refreshButton, IDS_REFRESH);
  SetTextFromTable(ipViewGroup, IDS_IP_VIEW_GROUP);
  SetTextFromTable(closeButton, IDS_CLOSE);

  deviceList.InsertColumn(0, ui::LoadStringOrEmpty(IDS_COL_IP), ui::LVCFMT_LEFT, 95);
  deviceList.InsertColumn(1, ui::LoadStringOrEmpty(IDS_COL_MAC), ui::LVCFMT_LEFT, 110);
  deviceList.InsertColumn(2, ui::LoadStringOrEmpty(IDS_COL_HOST), ui::LVCFMT_LEFT, 100);
  deviceList.InsertColumn(3, ui::LoadStringOrEmpty(IDS_COL_PRODUCT), ui::LVCFMT_LEFT, 120);
  deviceList.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT);

  UpdateData(false);

  searchHandle = ADDPOpen(kMagic);
  RefreshList();
  return true;
}

void CDeviceListDlg::InsertPlaceholder(int textId) {
  const int row = deviceList.InsertItem(0, ui::LoadStringOrEmpty(textId));
  deviceList.SetItemData(row, nullptr);
}

void CDeviceListDlg::RefreshList() {
  ADDPStopSearch(searchHandle);
  deviceList.SetRedraw(false);
  ClearList();
  InsertPlaceholder(IDS_SEARCHING);
  deviceList.SetRedraw(true);
  deviceList.RedrawWindow();
  PostMessage(WM_START_SEARCH);
}

void CDeviceListDlg::ClearList() {
  // Every row's record is freed, then the rows go at once (removing them one
  // by one from the top takes seconds with ten thousand rows).
  const int rows = deviceList.GetItemCount();
  for (int i = 0; i < rows; ++i) {
    delete static_cast<ADDPDeviceInfo*>(deviceList.GetItemData(i));
    deviceList.SetItemData(i, nullptr);
  }
  deviceList.DeleteAllItems();
}

ui::LRESULT CDeviceListDlg::OnStartSearch(ui::WPARAM, ui::LPARAM) {
  ADDPStartAsyncSearchMessage(searchHandle, app::LibraryWindow(*this), WM_SEARCH_RESULTS, 0);
  SetTimer(SEARCH_TIMER_ID, SEARCH_TIMEOUT_MS);
  return 0;
}

ui::LRESULT CDeviceListDlg::OnSearchResults(ui::WPARAM, ui::LPARAM) {
  const ui::CString searching = ui::LoadStringOrEmpty(IDS_SEARCHING);
  if (deviceList.GetItemCount() > 0 && deviceList.GetItemText(0, 0) == searching) deviceList.DeleteItem(0);

  ADDPDeviceInfo buffer;
  while (ADDPGetSearchResultCount(searchHandle) > 0) {
    if (ADDPGetSearchResults(searchHandle, &buffer, 1) != 1) break;
    auto* record = new ADDPDeviceInfo(buffer);
    const int row = deviceList.InsertItem(deviceList.GetItemCount(), ui::DottedDecimal(record->ipAddress));
    deviceList.SetItemText(row, 1, MacText(*record, true));
    deviceList.SetItemText(row, 2, RecordText(record->hostName));
    deviceList.SetItemText(row, 3, RecordText(record->productName));
    deviceList.SetItemData(row, record);
  }

  if (deviceList.GetItemCount() > 0) {
    deviceList.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
  } else {
    InsertPlaceholder(IDS_NO_DEVICES);
  }
  return 0;
}

void CDeviceListDlg::OnTimer(ui::UINT_PTR id) {
  KillTimer(SEARCH_TIMER_ID);
  if (deviceList.GetItemCount() > 0 && deviceList.GetItemText(0, 0) == ui::LoadStringOrEmpty(IDS_SEARCHING)) {
    ClearList();
    InsertPlaceholder(IDS_NO_DEVICES);
  }
  ui::CDialog::OnTimer(id);
}

void CDeviceListDlg::OnDestroy() {
  if (!destroyed_) {
    destroyed_ = true;
    ADDPStopSearch(searchHandle);
    ADDPClose(searchHandle);
    searchHandle = nullptr;
    ClearList();
    KillTimer(SEARCH_TIMER_ID);
  }
  ui::CDialog::OnDestroy();
}

ADDPDeviceInfo* CDeviceListDlg::GetSelectedDevice() const {
  const int index = deviceList.GetNextItem(-1, ui::LVNI_SELECTED);
  if (index < 0 || index >= deviceList.GetItemCount()) return nullptr;
  return static_cast<ADDPDeviceInfo*>(deviceList.GetItemData(index));
}

void CDeviceListDlg::ShowNoDeviceSelected() {
  ipViewText = ui::LoadStringOrEmpty(IDS_NO_DEVICE_SELECTED);
  UpdateData(false);
}

void CDeviceListDlg::OnListClick(ui::LRESULT* result) {
  if (const ADDPDeviceInfo* device = GetSelectedDevice()) {
    ipViewText = FormatIpViewText(*device);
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
    dialog.device = device;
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
    dialog.device = device;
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
  dialog.device = device;
  dialog.DoModal();
}

void CDeviceListDlg::OnRefresh() { RefreshList(); }

}  // namespace finder
