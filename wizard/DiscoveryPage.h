// DiscoveryPage.h - page 2 of Setupra: find the devices and pick one.
#ifndef WIZARD_DISCOVERYPAGE_H
#define WIZARD_DISCOVERYPAGE_H

#include "SearchList.h"
#include "WizardPage.h"
#include "WizardState.h"

namespace wizard {

// Searches while it is shown (a handle of its own per visit), lists every
// device that answers and, on Next, copies the chosen device's record into
// the wizard state. Next is enabled only while the selected row is a device
// (placeholder rows carry no record), and Next without a device row keeps
// the user on the page.
class CDiscoveryPage : public CWizardPage {
 public:
  static constexpr ui::UINT WM_START_SEARCH = ui::WM_APP + 1;
  static constexpr ui::UINT WM_SEARCH_RESULTS = ui::WM_APP + 2;
  static constexpr ui::UINT_PTR SEARCH_TIMER_ID = 0x8003;
  static constexpr ui::UINT kSearchTimeoutMs = 15000;

  explicit CDiscoveryPage(WizardState& state);
  ~CDiscoveryPage() override;

  void DoDataExchange(ui::CDataExchange* pDX) override;
  bool OnInitDialog() override;
  bool OnSetActive() override;
  ui::LRESULT OnWizardBack() override;
  ui::LRESULT OnWizardNext() override;

  void RefreshList();
  void ClearList();

  // The record of the selected row; null when no row is selected or the
  // selected row is a placeholder.
  const ADDPDeviceInfo* GetSelectedDevice() const;

  ui::CListCtrl m_list;  // 1009
  // The most device rows the list takes (app::kMaxListRows; tests lower it).
  int m_maxDeviceRows;
  ADDPHandle m_handle = nullptr;

 protected:
  void OnTimer(ui::UINT_PTR id) override;

 private:
  ui::LRESULT OnStartSearch(ui::WPARAM, ui::LPARAM);
  ui::LRESULT OnSearchResults(ui::WPARAM, ui::LPARAM);
  void OnSelectionChanged();
  void CloseSearch();
  bool IsActivePage() const;

  WizardState& m_state;
  app::SearchList m_rows;  // m_list's rows and their records
  bool m_filling = false;  // the page itself is changing the rows
};

}  // namespace wizard

#endif  // WIZARD_DISCOVERYPAGE_H
