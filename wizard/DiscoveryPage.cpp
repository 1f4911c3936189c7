#include "DiscoveryPage.h"

#include <cstring>

#include "DeviceCommands.h"
#include "LibraryWindow.h"
#include "resource.h"

namespace wizard {

namespace {

constexpr app::SearchListTexts kListTexts = {
    IDS_SEARCHING, IDS_NO_DEVICES, IDS_LIST_FULL, {IDS_COLUMN_IP, IDS_COLUMN_MAC, IDS_COLUMN_NAME, IDS_COLUMN_PRODUCT}};

}  // namespace

CDiscoveryPage::CDiscoveryPage(WizardState& state)
    : CWizardPage(IDD_DISCOVERY, IDS_DISCOVERY_TITLE, IDS_DISCOVERY_SUBTITLE),
      m_maxDeviceRows(app::kMaxListRows),
      m_state(state),
      m_rows(m_list, kListTexts) {
  OnMessage(WM_START_SEARCH, [this](ui::WPARAM w, ui::LPARAM l) { return OnStartSearch(w, l); });
  OnMessage(WM_SEARCH_RESULTS, [this](ui::WPARAM w, ui::LPARAM l) { return OnSearchResults(w, l); });
  OnCommand(IDC_REFRESH, [this] { RefreshList(); });
  // Keyboard moves change the selection without a click: follow every
  // change of the selection.
  OnNotify(IDC_DEVICE_LIST, ui::LVN_ITEMCHANGED, [this](ui::LRESULT*) { OnSelectionChanged(); });
}

CDiscoveryPage::~CDiscoveryPage() { CloseSearch(); }

void CDiscoveryPage::DoDataExchange(ui::CDataExchange* pDX) {
  CWizardPage::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_DEVICE_LIST, m_list);
}

bool CDiscoveryPage::OnInitDialog() {
  CWizardPage::OnInitDialog();
  m_rows.InsertColumns();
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
  m_filling = true;
  m_rows.ShowSearching();
  m_filling = false;
  m_list.SetRedraw(true);
  m_list.RedrawWindow();
  // The rows are gone, and with them the selected device.
  if (IsActivePage()) SetWizardButtons(ui::PSWIZB_BACK);
  PostMessage(WM_START_SEARCH);
}

ui::LRESULT CDiscoveryPage::OnStartSearch(ui::WPARAM, ui::LPARAM) {
  ADDPStartAsyncSearchMessage(m_handle, app::LibraryWindow(*this), WM_SEARCH_RESULTS, 0);
  // Starting the timer again under the same id replaces the running one, so each refresh gets the
  // full 15000 ms.
  SetTimer(SEARCH_TIMER_ID, kSearchTimeoutMs);
  return 0;
}

ui::LRESULT CDiscoveryPage::OnSearchResults(ui::WPARAM, ui::LPARAM) {
  // A message posted before the search was stopped may come after the page
  // was left; there is nothing to list then.
  if (m_handle == nullptr || !IsActivePage()) return 0;
  m_filling = true;
  m_rows.TakeResults(m_handle, m_maxDeviceRows);
  m_filling = false;
  SetWizardButtons(ui::PSWIZB_BACK | (GetSelectedDevice() ? ui::PSWIZB_NEXT : 0));
  return 0;
}

void CDiscoveryPage::OnTimer(ui::UINT_PTR id) {
  KillTimer(SEARCH_TIMER_ID);
  (void)id;
  m_filling = true;
  m_rows.EndSearching();
  m_filling = false;
}

void CDiscoveryPage::OnSelectionChanged() {
  // Only the user's own selection changes, on the page being shown: the
  // page's own list updates set the buttons themselves, and a page that was
  // left must not post buttons over the next page's.
  if (m_filling || !IsActivePage()) return;
  SetWizardButtons(ui::PSWIZB_BACK | (GetSelectedDevice() ? ui::PSWIZB_NEXT : 0));
}

const ADDPDeviceInfo* CDiscoveryPage::GetSelectedDevice() const { return m_rows.SelectedRecord(); }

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
  // The copy has to come before ClearList, which frees the record that device points to.
  std::memcpy(&m_state.device, device, sizeof m_state.device);
  ClearList();
  KillTimer(SEARCH_TIMER_ID);
  return CWizardPage::OnWizardNext();
}

void CDiscoveryPage::ClearList() {
  const bool filling = m_filling;
  m_filling = true;
  const bool shown = m_list.IsWindow();
  if (shown) m_list.SetRedraw(false);
  m_rows.Clear();
  if (shown) m_list.SetRedraw(true);
  m_filling = filling;
}

void CDiscoveryPage::CloseSearch() {
  // Makes repeated calls harmless: Back or Next closes the handle, and the destructor calls this
  // again.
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
