#include "DiscoveryPage.h"

#include <cstring>

#include "DeviceCommands.h"
#include "DeviceText.h"
#include "LibraryWindow.h"
#include "ListLimit.h"
#include "resource.h"

namespace wizard {

CDiscoveryPage::CDiscoveryPage(WizardState& state)
    : CWizardPage(IDD_DISCOVERY, IDS_DISCOVERY_TITLE, IDS_DISCOVERY_SUBTITLE),
      m_maxDeviceRows(app::kMaxListRows),
      m_state(state) {
  OnMessage(WM_START_SEARCH, [this](ui::WPARAM w, ui::LPARAM l) { return OnStartSearch(w, l); });
  OnMessage(WM_SEARCH_RESULTS, [this](ui::WPARAM w, ui::LPARAM l) { return OnSearchResults(w, l); });
  OnCommand(IDC_REFRESH, [this] { RefreshList(); });
  // Keyboard moves change the selection without a click: follow every
  // change of the selection.
  OnNotify(IDC_DEVICE_LIST, ui::LVN_ITEMCHANGED, [this](ui::LRESULT*) { OnSelectionChanged(); });
}

CDiscoveryPage::~CDiscoveryPage() {
  CloseSearch();
  m_records.clear();
}

void CDiscoveryPage::DoDataExchange(ui::CDataExchange* pDX) {
  CWizardPage::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_DEVICE_LIST, m_list);
}

bool CDiscoveryPage::OnInitDialog() {
  CWizardPage::OnInitDialog();
  m_list.InsertColumn(0, ui::LoadStringOrEmpty(IDS_COLUMN_IP), ui::LVCFMT_LEFT, 95);
  m_list.InsertColumn(1, ui::LoadStringOrEmpty(IDS_COLUMN_MAC), ui::LVCFMT_LEFT, 110);
  m_list.InsertColumn(2, ui::LoadStringOrEmpty(IDS_COLUMN_NAME), ui::LVCFMT_LEFT, 100);
  m_list.InsertColumn(3, ui::LoadStringOrEmpty(IDS_COLUMN_PRODUCT), ui::LVCFMT_LEFT, 120);
  UpdateData(false);
  return true;
}

bool CDiscoveryPage::OnSetActive() {
  SetWizardButtons(ui::PSWIZB_BACK);
  m_list.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT);
  m_handle = ADDPOpen(app::kMagic);
  RefreshList();
  return CWizardPage::OnSetActive();
}

void CDiscoveryPage::RefreshList() {
  ADDPStopSearch(m_handle);
  m_list.SetRedraw(false);
  ClearList();
  m_filling = true;
  m_list.InsertItem(0, ui::LoadStringOrEmpty(IDS_SEARCHING));
  m_filling = false;
  m_list.SetRedraw(true);
  m_list.RedrawWindow();
  // The rows are gone, and with them the selected device.
  if (IsActivePage()) SetWizardButtons(ui::PSWIZB_BACK);
  PostMessage(WM_START_SEARCH);
}

ui::LRESULT CDiscoveryPage::OnStartSearch(ui::WPARAM, ui::LPARAM) {
  ADDPStartAsyncSearchMessage(m_handle, app::LibraryWindow(*this), WM_SEARCH_RESULTS, 0);
  SetTimer(SEARCH_TIMER_ID, kSearchTimeoutMs);
  return 0;
}

ui::LRESULT CDiscoveryPage::OnSearchResults(ui::WPARAM, ui::LPARAM) {
  // A message posted before the search was stopped may come after the page
  // was left; there is nothing to list then.
  if (m_handle == nullptr || !IsActivePage()) return 0;
  m_filling = true;
  if (m_list.GetItemCount() > 0 && m_list.GetItemText(0, 0) == ui::LoadStringOrEmpty(IDS_SEARCHING)) {
    m_list.DeleteItem(0);
  }
  while (ADDPGetSearchResultCount(m_handle) > 0) {
    // A full list takes no more rows; its last row says so (ListLimit.h).
    if (m_records.size() >= static_cast<size_t>(m_maxDeviceRows)) {
      if (!m_listFull) m_list.InsertItem(m_list.GetItemCount(), ui::LoadStringOrEmpty(IDS_LIST_FULL));
      m_listFull = true;
      app::DropWaitingResults(m_handle);
      break;
    }
    ADDPDeviceInfo info{};
    if (ADDPGetSearchResults(m_handle, &info, 1) != 1) break;
    auto record = std::make_unique<ADDPDeviceInfo>(info);
    const int row = m_list.InsertItem(m_list.GetItemCount(), ui::DottedDecimal(record->ipAddress));
    m_list.SetItemText(row, 1, app::MacText(*record, true));
    m_list.SetItemText(row, 2, app::RecordText(record->hostName));
    m_list.SetItemText(row, 3, app::RecordText(record->productName));
    m_list.SetItemData(row, record.get());
    m_records.push_back(std::move(record));
  }
  if (m_list.GetItemCount() > 0) {
    m_list.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
  } else {
    m_list.InsertItem(0, ui::LoadStringOrEmpty(IDS_NO_DEVICES));
  }
  m_filling = false;
  SetWizardButtons(ui::PSWIZB_BACK | (GetSelectedDevice() ? ui::PSWIZB_NEXT : 0));
  return 0;
}

void CDiscoveryPage::OnTimer(ui::UINT_PTR id) {
  KillTimer(SEARCH_TIMER_ID);
  (void)id;
  if (m_list.GetItemCount() > 0 && m_list.GetItemText(0, 0) == ui::LoadStringOrEmpty(IDS_SEARCHING)) {
    ClearList();
    m_filling = true;
    m_list.InsertItem(0, ui::LoadStringOrEmpty(IDS_NO_DEVICES));
    m_filling = false;
  }
}

void CDiscoveryPage::OnSelectionChanged() {
  // Only the user's own selection changes, on the page being shown: the
  // page's own list updates set the buttons themselves, and a page that was
  // left must not post buttons over the next page's.
  if (m_filling || !IsActivePage()) return;
  SetWizardButtons(ui::PSWIZB_BACK | (GetSelectedDevice() ? ui::PSWIZB_NEXT : 0));
}

const ADDPDeviceInfo* CDiscoveryPage::GetSelectedDevice() const {
  if (!m_list.IsWindow()) return nullptr;
  const int row = m_list.GetNextItem(-1, ui::LVNI_SELECTED);
  if (row < 0) return nullptr;
  return static_cast<const ADDPDeviceInfo*>(m_list.GetItemData(row));
}

ui::LRESULT CDiscoveryPage::OnWizardBack() {
  CloseSearch();
  ClearList();
  KillTimer(SEARCH_TIMER_ID);
  return CWizardPage::OnWizardBack();
}

ui::LRESULT CDiscoveryPage::OnWizardNext() {
  const ADDPDeviceInfo* device = GetSelectedDevice();
  if (device == nullptr) return -1;  // no device chosen: stay, the search goes on
  CloseSearch();
  std::memcpy(&m_state.device, device, sizeof m_state.device);
  ClearList();
  KillTimer(SEARCH_TIMER_ID);
  return CWizardPage::OnWizardNext();
}

void CDiscoveryPage::ClearList() {
  if (m_list.IsWindow()) {
    const bool filling = m_filling;
    m_filling = true;
    m_list.SetRedraw(false);
    // All rows at once: removing a full list's rows one by one from the
    // top takes seconds.
    m_list.DeleteAllItems();
    m_list.SetRedraw(true);
    m_filling = filling;
  }
  m_records.clear();
  m_listFull = false;
}

void CDiscoveryPage::CloseSearch() {
  if (m_handle == nullptr) return;
  ADDPStopSearch(m_handle);
  ADDPClose(m_handle);
  m_handle = nullptr;
}

bool CDiscoveryPage::IsActivePage() const {
  const ui::CPropertySheet* sheet = GetSheet();
  return sheet != nullptr && sheet->GetActivePage() == this;
}

}  // namespace wizard
