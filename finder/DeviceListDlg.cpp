#include "DeviceListDlg.h"

#include "DeviceInfoDlg.h"
#include "DialogSupport.h"
#include "IpSettingsDlg.h"
#include "LibraryWindow.h"
#include "RebootDlg.h"
#include "resource.h"

namespace finder {

namespace {

constexpr app::SearchListTexts kListTexts = {
    IDS_SEARCHING, IDS_NO_DEVICES, IDS_LIST_FULL, {IDS_COL_IP, IDS_COL_MAC, IDS_COL_HOST, IDS_COL_PRODUCT}};

}  // namespace

CDeviceListDlg::CDeviceListDlg(ui::CWnd* parent)
    : ui::CDialog(IDD_DEVICE_LIST, parent), m_maxDeviceRows(app::kMaxListRows), m_rows(m_deviceList, kListTexts) {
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
  // OnDestroy closes the handle and sets m_destroyed, so the handle is closed here only if that
  // never ran.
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

  m_rows.InsertColumns();
  m_deviceList.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT);

  UpdateData(false);

  m_searchHandle = ADDPOpen(kMagic);
  RefreshList();
  return true;
}

void CDeviceListDlg::RefreshList() {
  ADDPStopSearch(m_searchHandle);
  m_deviceList.SetRedraw(false);
  m_rows.ShowSearching();
  m_deviceList.SetRedraw(true);
  m_deviceList.RedrawWindow();
  PostMessage(WM_START_SEARCH);
}

void CDeviceListDlg::ClearList() { m_rows.Clear(); }

ui::LRESULT CDeviceListDlg::OnStartSearch(ui::WPARAM, ui::LPARAM) {
  ADDPStartAsyncSearchMessage(m_searchHandle, app::LibraryWindow(*this), WM_SEARCH_RESULTS, 0);
  // Limits how long the searching row stays up without an answer; OnTimer itself does not stop the
  // search.
  SetTimer(SEARCH_TIMER_ID, kSearchTimeoutMs);
  return 0;
}

ui::LRESULT CDeviceListDlg::OnSearchResults(ui::WPARAM, ui::LPARAM) {
  m_rows.TakeResults(m_searchHandle, m_maxDeviceRows);
  return 0;
}

void CDeviceListDlg::OnTimer(ui::UINT_PTR id) {
  KillTimer(SEARCH_TIMER_ID);
  m_rows.EndSearching();
  ui::CDialog::OnTimer(id);
}

void CDeviceListDlg::OnDestroy() {
  // The flag lets the teardown run once, as the handle is null afterwards. The search ends before
  // the rows are freed.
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

ADDPDeviceInfo* CDeviceListDlg::GetSelectedDevice() const { return m_rows.SelectedRecord(); }

void CDeviceListDlg::ShowNoDeviceSelected() {
  m_ipViewText = ui::LoadStringOrEmpty(IDS_NO_DEVICE_SELECTED);
  UpdateData(false);
}

void CDeviceListDlg::OnListClick(ui::LRESULT* result) {
  if (const ADDPDeviceInfo* device = GetSelectedDevice()) {
    m_ipViewText = app::FormatIpViewText(*device, IDS_IP_VIEW_FORMAT);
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

// Frees every listed record, so a pointer from GetSelectedDevice must not be used after this call.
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
    // The inner scope destroys the dialog, which borrows the row's record, before RefreshTwice
    // frees that record.
    CIpSettingsDlg dialog(this);
    dialog.m_device = device;
    dialog.DoModal();
  }
  // Runs however the dialog was closed, since the result of DoModal is not looked at.
  RefreshTwice();
}

void CDeviceListDlg::OnRebootDevice() {
  ADDPDeviceInfo* device = GetSelectedDevice();
  if (device == nullptr) {
    ShowNoDeviceSelected();
    return;
  }
  {
    // Scoped for the same reason as in OnConfigureIp: the dialog must be gone before its record
    // is.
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
  // This dialog only displays the record, so the list is kept and no new search follows.
  CDeviceInfoDlg dialog(this);
  dialog.m_device = device;
  dialog.DoModal();
}

void CDeviceListDlg::OnRefresh() { RefreshList(); }

}  // namespace finder
