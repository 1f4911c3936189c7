#include "SaveSettingsPage.h"

#include "PasswordDialog.h"
#include "resource.h"
#include "addp_settings.h"
#include "secure_wipe.h"

namespace wizard {

namespace {

using app::Accepted;

// Reported in place of the library's last error when the device took the reboot command but did
// not answer in time.
constexpr int32_t kTimedOutCode = -2;
constexpr const char* kTimedOutMessage = "Operation timed out";

}  // namespace

CSaveSettingsPage::CSaveSettingsPage(WizardState& state)
    : CWizardPage(IDD_SAVE_SETTINGS, IDS_SAVE_TITLE, IDS_SAVE_SUBTITLE), m_state(state) {
  OnMessage(WM_SAVE_NETWORK, [this](ui::WPARAM w, ui::LPARAM l) { return OnSaveNetwork(w, l); });
  OnMessage(WM_SAVE_REBOOT, [this](ui::WPARAM w, ui::LPARAM l) { return OnSaveReboot(w, l); });
}

CSaveSettingsPage::~CSaveSettingsPage() {
  // A wizard cancelled between the steps leaves the pass's handle open.
  if (m_handle != nullptr) ADDPClose(m_handle);
  ForgetPassword();
}

void CSaveSettingsPage::DoDataExchange(ui::CDataExchange* pDX) {
  CWizardPage::DoDataExchange(pDX);
  ui::DDX_Control(pDX, IDC_PROGRESS, m_progress);
  ui::DDX_Text(pDX, IDC_STATUS, m_status);
  ui::DDX_Text(pDX, IDC_DETAIL, m_detail);
}

bool CSaveSettingsPage::OnSetActive() {
  SetWizardButtons(0);
  m_status.Empty();  // not the last failure's text while the new pass starts
  m_detail = ui::LoadStringOrEmpty(IDS_DETAIL_START);
  UpdateData(false);
  m_progress.SetRange(0, kProgressMax);
  m_progress.SetPos(0);
  m_progress.SetStep(1);
  if (m_handle != nullptr) ADDPClose(m_handle);  // never two passes on one handle
  m_handle = ADDPOpen(app::kMagic);
  PostMessage(WM_SAVE_NETWORK);
  return CWizardPage::OnSetActive();
}

// Returning -1 keeps the wizard on this page; m_finishing is true only while OnSaveReboot is
// pressing the button.
ui::LRESULT CSaveSettingsPage::OnWizardNext() { return m_finishing ? CWizardPage::OnWizardNext() : -1; }

ui::LRESULT CSaveSettingsPage::OnSaveNetwork(ui::WPARAM, ui::LPARAM) {
  // Nothing is closed on this path: the handle stays open until the destructor or the next
  // activation closes it.
  if (IsCancelled()) return 0;
  SetStatus(IDS_SAVING_NETWORK);
  RepaintSheet();
  if (!RunNetworkStep()) {
    RunFailure();
    return 0;
  }
  m_progress.SetPos(kProgressAfterNetwork);
  ui::Sleep(kStepPauseMs);
  PostMessage(WM_SAVE_REBOOT);
  return 0;
}

bool CSaveSettingsPage::RunNetworkStep() {
  ui::CString password = ui::LoadStringOrEmpty(IDS_DEFAULT_PASSWORD);
  m_password = addpsettings::DefaultPassword(password.str());
  password.Wipe();
  for (;;) {
    const MacAddress* device = reinterpret_cast<const MacAddress*>(m_state.device.macAddress);
    const int32_t result = m_lastResult = m_state.useDhcp
                                              ? ADDPSetDHCP(m_handle, device, 1, m_password.c_str())
                                              : ADDPSetNetwork(m_handle, device, m_state.staticIp, m_state.staticMask,
                                                               m_state.staticGateway, m_password.c_str());
    if (Accepted(result)) {
      ui::CWaitCursor wait;
      ui::Sleep(kStepPauseMs);
      return true;
    }
    CPasswordDialog dialog(this);
    if (dialog.DoModal() != ui::IDOK) return false;
    addpsupport::SecureWipe(m_password);
    m_password = dialog.m_password.str();
  }
}

ui::LRESULT CSaveSettingsPage::OnSaveReboot(ui::WPARAM, ui::LPARAM) {
  if (IsCancelled()) return 0;
  SetStatus(IDS_REBOOTING);
  RepaintSheet();
  switch (RunRebootStep()) {
    case RebootResult::Back: break;
    case RebootResult::Refused: RunFailure(); return 0;
    case RebootResult::NoAnswer: RunFailure(true); return 0;
  }
  // From 25 the bar gained one step per pause, so ten pauses leave it at 35; success takes it
  // straight to 180.
  m_progress.SetPos(kProgressMax);
  ForgetPassword();
  ui::Sleep(kStepPauseMs);
  if (ui::CPropertySheet* sheet = GetSheet()) {
    m_finishing = true;
    // SendMessage returns only after the press has been handled, so OnWizardNext runs while
    // m_finishing is still true. A posted press would arrive after the reset and be refused.
    sheet->SendMessage(ui::PSM_PRESSBUTTON, ui::PSBTN_NEXT);
    m_finishing = false;
  }
  return 0;
}

CSaveSettingsPage::RebootResult CSaveSettingsPage::RunRebootStep() {
  const MacAddress* device = reinterpret_cast<const MacAddress*>(m_state.device.macAddress);
  // Reuses the password the network step got accepted. There is no prompt here, so a refusal ends
  // the pass.
  m_lastResult = ADDPRebootDevice(m_handle, device, m_password.c_str());
  if (!Accepted(m_lastResult)) return RebootResult::Refused;
  ui::CWaitCursor wait;
  // The bar moves one step before each pause.
  const bool answered =
      app::WaitForDeviceToReturn(m_handle, *device, [this] { m_progress.SetPos(m_progress.GetPos() + 1); });
  wait.Restore();
  return answered ? RebootResult::Back : RebootResult::NoAnswer;
}

void CSaveSettingsPage::RunFailure(bool timedOut) {
  SetStatus(IDS_SAVE_FAILED);
  const app::DeviceError error =
      timedOut ? app::DeviceError{kTimedOutCode, kTimedOutMessage} : app::CommandError(m_handle, m_lastResult);
  m_errorReport =
      ui::FormatString(ui::LoadStringOrEmpty(IDS_ERROR_REPORT), static_cast<int>(error.code), error.message.c_str());
  SetWizardButtons(ui::PSWIZB_BACK);
  m_detail = m_errorReport;
  UpdateData(false);
  ADDPClose(m_handle);
  m_handle = nullptr;
  m_progress.SetPos(0);
  ForgetPassword();
}

void CSaveSettingsPage::SetStatus(int stringId) {
  m_status = ui::LoadStringOrEmpty(stringId);
  // Writes the detail text to the screen along with the status, so m_detail must hold what should
  // be shown.
  UpdateData(false);
}

void CSaveSettingsPage::RepaintSheet() {
  if (ui::CPropertySheet* sheet = GetSheet()) sheet->RedrawWindow();
}

bool CSaveSettingsPage::IsCancelled() {
  // A click on Cancel made during the previous step is acted on now.
  ui::CPropertySheet* sheet = GetSheet();
  if (sheet != nullptr && !sheet->IsEnded()) sheet->ProcessPendingInput();
  // Checked again after the input was processed, since that input may have ended the wizard or
  // changed the page.
  return sheet == nullptr || sheet->IsEnded() || sheet->GetActivePage() != this;
}

void CSaveSettingsPage::ForgetPassword() { addpsupport::SecureWipe(m_password); }

}  // namespace wizard
