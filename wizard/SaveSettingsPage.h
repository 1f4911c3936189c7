// SaveSettingsPage.h - page 5 of Setupra: write the settings, reboot the
// device, wait for it to answer again.
#ifndef WIZARD_SAVESETTINGSPAGE_H
#define WIZARD_SAVESETTINGSPAGE_H

#include <string>

#include "DeviceCommands.h"
#include "WizardPage.h"
#include "WizardState.h"

namespace wizard {

// Drives itself: on activation it posts the network step; the network step
// posts the reboot step; after the reboot step the page presses the sheet's
// Next. Each step keeps the user-interface thread busy (commands, pauses),
// so the sheet is repainted before it starts and Cancel is acted on between
// the steps. A failed step shows the device's error and enables Back.
class CSaveSettingsPage : public CWizardPage {
 public:
  static constexpr ui::UINT WM_SAVE_NETWORK = ui::WM_APP + 3;
  static constexpr ui::UINT WM_SAVE_REBOOT = ui::WM_APP + 4;

  static constexpr int kProgressMax = 180;
  static constexpr int kProgressAfterNetwork = 25;
  static constexpr uint32_t kStepPauseMs = app::kStepPauseMs;  // 5 s, after an accepted command, before each next step
  static constexpr uint32_t kPollPauseMs = app::kPollPauseMs;  // 1 s, between calls while the device reboots
  static constexpr int kFurtherPolls = app::kFurtherPolls;     // 60 calls after the first one, at most

  explicit CSaveSettingsPage(WizardState& state);
  ~CSaveSettingsPage() override;

  void DoDataExchange(ui::CDataExchange* pDX) override;
  bool OnSetActive() override;
  // Only the page itself moves on, when the device is back; a Next from
  // anywhere else (a click that got in before the buttons were disabled)
  // is refused.
  ui::LRESULT OnWizardNext() override;

  ui::CProgressCtrl m_progress;  // 1042
  ui::CString m_status;          // 1051
  ui::CString m_detail;          // 1050
  ui::CString m_errorReport;
  ADDPHandle m_handle = nullptr;

 private:
  ui::LRESULT OnSaveNetwork(ui::WPARAM, ui::LPARAM);
  ui::LRESULT OnSaveReboot(ui::WPARAM, ui::LPARAM);
  bool RunNetworkStep();
  enum class RebootResult { Back, Refused, NoAnswer };
  RebootResult RunRebootStep();
  // Shows the error report with the handle's last error, enables Back and
  // closes the handle. A wait that ran out reports the time-out instead.
  void RunFailure(bool timedOut = false);
  void SetStatus(int stringId);
  void RepaintSheet();
  // Whether the wizard was cancelled or the page left before a step.
  bool IsCancelled();
  void ForgetPassword();

  WizardState& m_state;
  std::string m_password;    // UTF-8, as the commands carry it
  int32_t m_lastResult = 0;  // of the last command sent
  bool m_finishing = false;  // the page is pressing Next itself
};

}  // namespace wizard

#endif  // WIZARD_SAVESETTINGSPAGE_H
