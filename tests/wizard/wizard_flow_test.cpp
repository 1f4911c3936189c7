// Tests of Setupra against simulated devices: discovery, and the save
// sequence with its password dialog, time-outs and failures. Every pause
// runs on the manual clock; the library's own 200 ms reply waits are real.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "PasswordDialog.h"
#include "PropertySheet.h"
#include "resource.h"
#include "WizardSheet.h"
#include "addp_settings.h"
#include "devsim.h"
#include "wizard_test_support.h"
#include "ui_test.h"

using namespace wizardtest;

namespace {

const devsim::Mac kMac = {0x02, 0x4F, 0x4B, 0x5A, 0x01, 0x02};
const devsim::Mac kOtherMac = {0x02, 0x4F, 0x4B, 0x5A, 0x01, 0x03};

devsim::DeviceConfig Device(const devsim::Mac& mac, const std::string& password = "mxqe") {
  devsim::DeviceConfig d;
  d.mac = mac;
  d.ipAddress = Ip(192, 168, 7, mac[5]);
  d.subnetMask = Ip(255, 255, 255, 0);
  d.gatewayAddress = Ip(192, 168, 7, 1);
  d.dhcpEnabled = 0;
  d.hostName = "oku-" + std::to_string(mac[5]);
  d.productName = "Dazo One EM";
  d.password = password;
  d.rebootSilence = std::chrono::milliseconds(300);
  return d;
}

ui::DWORD ClickableButtons(const ui::CPropertySheet& sheet) {
  ui::DWORD flags = 0;
  if (sheet.IsButtonEnabled(ui::PSBTN_BACK)) flags |= ui::PSWIZB_BACK;
  if (sheet.IsButtonEnabled(ui::PSBTN_NEXT)) flags |= ui::PSWIZB_NEXT;
  if (sheet.IsButtonEnabled(ui::PSBTN_FINISH)) flags |= ui::PSWIZB_FINISH;
  return flags;
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(int* paints) : paints_(paints) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++*paints_;
    return false;
  }

 private:
  int* paints_;
};

// What the save page showed at one pause.
struct Pause {
  uint32_t ms;
  int progress;
  ui::CString status;
};

class WizardFlowTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    clock.onSleep = [this](uint32_t ms) {
      if (sheet.GetActivePage() == &sheet.m_savePage) {
        pauses.push_back({ms, sheet.m_savePage.m_progress.GetPos(), sheet.m_savePage.GetDlgItemText(IDC_STATUS)});
      }
      if (onPause) onPause(ms);
    };
  }

  void TearDown() override {
    sheet.DestroyWindow();
    WizardTest::TearDown();
    sim.Stop();
  }

  // From the welcome page to the discovery page, until the first device is
  // listed.
  void DiscoverDevices() {
    ASSERT_TRUE(sheet.Create());
    ui::PumpMessages();
    sheet.PressButton(ui::PSBTN_NEXT);
    ASSERT_EQ(sheet.GetActiveIndex(), 1);
    ASSERT_TRUE(ui::PumpMessagesUntil([&] { return ClickableButtons(sheet) & ui::PSWIZB_NEXT; }, 5000));
  }

  // On to the summary page with fixed settings (or DHCP).
  void ChooseSettings(bool dhcp) {
    DiscoverDevices();
    sheet.PressButton(ui::PSBTN_NEXT);
    ui::PumpMessages();
    ASSERT_EQ(sheet.GetActiveIndex(), 2);
    CNetworkSettingsPage& network = sheet.m_networkPage;
    if (dhcp) {
      network.OnUseDhcp();
    } else {
      network.OnUseStatic();
      network.m_ipAddress.SetAddress(10, 20, 30, 40);
      network.m_subnetMask.SetAddress(255, 255, 0, 0);
      network.m_gateway.SetAddress(10, 20, 0, 1);
    }
    sheet.PressButton(ui::PSBTN_NEXT);
    ui::PumpMessages();
    ASSERT_EQ(sheet.GetActiveIndex(), 3);
  }

  // Next on the summary page, then the save page runs until it reaches the
  // finish page or shows a failure.
  void Save() {
    sheet.PressButton(ui::PSBTN_NEXT);
    ASSERT_EQ(sheet.GetActiveIndex(), 4);
    ASSERT_TRUE(ui::PumpMessagesUntil(
        [&] { return sheet.IsEnded() || sheet.GetActiveIndex() == 5 || ClickableButtons(sheet) == ui::PSWIZB_BACK; },
        30000));
    ui::PumpMessages();
  }

  std::vector<devsim::ReceivedRequest> RequestsOf(uint16_t operation) const {
    std::vector<devsim::ReceivedRequest> found;
    for (const auto& r : sim.Requests()) {
      if (r.operation == operation && r.target == kMac) found.push_back(r);
    }
    return found;
  }

  static bool Carries(const devsim::ReceivedRequest& request, const std::string& text) {
    return std::search(request.datagram.begin(), request.datagram.end(), text.begin(), text.end()) !=
           request.datagram.end();
  }

  void ExpectFailure(int code, const std::string& message) {
    CSaveSettingsPage& page = sheet.m_savePage;
    EXPECT_EQ(sheet.GetActiveIndex(), 4);
    EXPECT_EQ(page.GetDlgItemText(IDC_STATUS), Text(IDS_SAVE_FAILED));
    EXPECT_EQ(page.GetDlgItemText(IDC_DETAIL).str(),
              "An Error occured while configuring the device.\r\nError Number: " + std::to_string(code) +
                  "\r\nError Message: " + message + "\r\n");
    EXPECT_EQ(page.m_progress.GetPos(), 0);
    EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK);
    EXPECT_TRUE(sheet.IsButtonEnabled(ui::PSBTN_CANCEL));
    EXPECT_EQ(page.m_handle, nullptr);
  }

  devsim::Simulator sim;
  CWizardSheet sheet;
  std::vector<Pause> pauses;
  std::function<void(uint32_t)> onPause;
};

// ---- discovery page ----------------------------------------------------------

TEST_F(WizardFlowTest, DiscoveryListsDevicesAndCarriesTheChosenOneForward) {
  sim.AddDevice(Device(kMac));
  ASSERT_TRUE(sheet.Create());
  ui::PumpMessages();
  sheet.PressButton(ui::PSBTN_NEXT);
  CDiscoveryPage& page = sheet.m_discoveryPage;
  ui::PumpMessages();
  EXPECT_EQ(sheet.GetHeaderTitle(), Text(11));
  ASSERT_TRUE(ui::PumpMessagesUntil([&] { return ClickableButtons(sheet) & ui::PSWIZB_NEXT; }, 5000));

  ui::CListCtrl& list = page.m_list;
  ASSERT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(list.GetColumnHeading(2), QStringLiteral("Name"));
  EXPECT_EQ(list.GetColumnWidth(1), 110);
  EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("192.168.7.2"));
  EXPECT_EQ(list.GetItemText(0, 1), QStringLiteral("02:4F:4B:5A:01:02"));
  EXPECT_EQ(list.GetItemText(0, 2), QStringLiteral("oku-2"));
  EXPECT_EQ(list.GetItemText(0, 3), QStringLiteral("Dazo One EM"));
  EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_SELECTED), 0);
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);

  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  EXPECT_EQ(sheet.GetActiveIndex(), 2);
  EXPECT_EQ(std::memcmp(state.device.macAddress, kMac.data(), 6), 0);
  EXPECT_STREQ(state.device.productName, "Dazo One EM");
  EXPECT_EQ(state.device.ipAddress, Ip(192, 168, 7, 2));
  EXPECT_EQ(page.m_handle, nullptr);
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);  // the network page's, not ours
}

TEST_F(WizardFlowTest, NoDeviceKeepsNextDisabledAndTheUserOnThePage) {
  ASSERT_TRUE(sheet.Create());
  ui::PumpMessages();
  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  CDiscoveryPage& page = sheet.m_discoveryPage;
  EXPECT_EQ(page.m_list.GetItemText(0, 0), QStringLiteral("Searching..."));
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK);
  clock.Advance(14999);
  ui::PumpMessages();
  EXPECT_EQ(page.m_list.GetItemText(0, 0), QStringLiteral("Searching..."));
  clock.Advance(1);
  ui::PumpMessages();
  ASSERT_EQ(page.m_list.GetItemCount(), 1);
  EXPECT_EQ(page.m_list.GetItemText(0, 0), QStringLiteral("No Devices Found."));
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK);

  // Next pressed anyway (e.g. by a program): the page keeps the user.
  ui::test::ClickItem(page.m_list, 0);
  ui::PumpMessages();
  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_NE(page.m_handle, nullptr);  // still searching
  EXPECT_EQ(state.device.size, 0u);   // nothing copied

  sheet.PressButton(ui::PSBTN_BACK);
  ui::PumpMessages();
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(page.m_handle, nullptr);
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_NEXT);
}

// Refresh frees the rows, shows "Searching..." with Next disabled and
// searches again on the same handle.
TEST_F(WizardFlowTest, RefreshSearchesAgain) {
  sim.AddDevice(Device(kMac));
  DiscoverDevices();
  CDiscoveryPage& page = sheet.m_discoveryPage;
  ADDPHandle handle = page.m_handle;
  sim.ClearRequests();
  ui::test::SendCommand(page, IDC_REFRESH);
  EXPECT_EQ(page.m_list.GetItemCount(), 1);
  EXPECT_EQ(page.m_list.GetItemText(0, 0), QStringLiteral("Searching..."));
  EXPECT_EQ(page.GetSelectedDevice(), nullptr);
  ASSERT_TRUE(ui::PumpMessagesUntil(
      [&] { return page.m_list.GetItemText(0, 1) == QStringLiteral("02:4F:4B:5A:01:02"); }, 5000));
  EXPECT_EQ(page.m_handle, handle);
  EXPECT_EQ(page.m_list.GetItemCount(), 1);
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  EXPECT_EQ(sim.RequestCount(1), 1u);
}

// A list takes at most m_maxDeviceRows device rows (kMaxListRows in the
// program; 3 here): then one last row "List full." without a record, the
// answers past it are taken from the queue and dropped, and a refresh
// starts an empty list that takes as many again.
TEST_F(WizardFlowTest, AFullListEndsInOneRowThatSaysSoAndDropsTheRest) {
  for (uint8_t i = 1; i <= 6; ++i) sim.AddDevice(Device({0x02, 0x4F, 0x4B, 0x5A, 0x02, i}));
  CDiscoveryPage& page = sheet.m_discoveryPage;
  page.m_maxDeviceRows = 3;
  DiscoverDevices();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(ui::PumpMessagesUntil([&] { return page.m_list.GetItemCount() == 4; }, 5000));
    ui::PumpMessagesUntil([] { return false; }, 300);  // the rest of the answers, if any were late
    ui::CListCtrl& list = page.m_list;
    ASSERT_EQ(list.GetItemCount(), 4);
    for (int row = 0; row < 3; ++row) EXPECT_NE(list.GetItemData(row), nullptr) << row;
    EXPECT_EQ(list.GetItemText(3, 0), QStringLiteral("List full."));
    EXPECT_EQ(list.GetItemData(3), nullptr);
    EXPECT_EQ(ADDPGetSearchResultCount(page.m_handle), 0);
    EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_SELECTED), 0);
    EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    ui::test::SendCommand(page, IDC_REFRESH);
  }
}

// Answers that come after "No Devices Found." follow the placeholder, which
// stays selected: Next comes only with a device row selected.
TEST_F(WizardFlowTest, NextFollowsTheSelectionOfADeviceRow) {
  devsim::DeviceConfig late = Device(kMac);
  late.replyDelay = std::chrono::milliseconds(600);
  sim.AddDevice(late);
  ASSERT_TRUE(sheet.Create());
  ui::PumpMessages();
  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  clock.Advance(15000);
  ui::PumpMessages();
  CDiscoveryPage& page = sheet.m_discoveryPage;
  ASSERT_EQ(page.m_list.GetItemText(0, 0), QStringLiteral("No Devices Found."));
  ASSERT_TRUE(ui::PumpMessagesUntil([&] { return page.m_list.GetItemCount() == 2; }, 5000));
  ui::PumpMessages();
  EXPECT_EQ(page.m_list.GetItemText(0, 0), QStringLiteral("No Devices Found."));
  EXPECT_EQ(page.m_list.GetNextItem(-1, ui::LVNI_SELECTED), 0);
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK);

  ui::test::ClickItem(page.m_list, 1);
  ui::PumpMessages();
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  ui::test::ClickItem(page.m_list, 0);
  ui::PumpMessages();
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK);
  // A selection moved without a click (the keyboard) is followed too.
  page.m_list.SetItemState(1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
  ui::PumpMessages();
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  ui::test::ClickItem(page.m_list, -1);
  ui::PumpMessages();
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK);
  ui::test::ClickItem(page.m_list, 1);
  ui::PumpMessages();
  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  EXPECT_EQ(sheet.GetActiveIndex(), 2);
  EXPECT_EQ(std::memcmp(state.device.macAddress, kMac.data(), 6), 0);
}

// The device field keeps the last device chosen until the discovery page is
// left with Next again.
TEST_F(WizardFlowTest, GoingBackToDiscoveryAndOnAgainReplacesTheDevice) {
  sim.AddDevice(Device(kMac));
  DiscoverDevices();
  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  ASSERT_EQ(std::memcmp(state.device.macAddress, kMac.data(), 6), 0);

  sim.AddDevice(Device(kOtherMac));
  sheet.PressButton(ui::PSBTN_BACK);
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(std::memcmp(state.device.macAddress, kMac.data(), 6), 0);
  ui::CListCtrl& list = sheet.m_discoveryPage.m_list;
  ASSERT_TRUE(ui::PumpMessagesUntil([&] { return list.GetItemCount() == 2; }, 5000));
  const int other = list.GetItemText(0, 1) == QStringLiteral("02:4F:4B:5A:01:03") ? 0 : 1;
  ui::test::ClickItem(list, other);
  ui::PumpMessages();
  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  EXPECT_EQ(std::memcmp(state.device.macAddress, kOtherMac.data(), 6), 0);
}

// ---- save page -----------------------------------------------------------------

// The whole road, welcome to finish, with fixed settings and the default
// password; the device then reports the new settings.
TEST_F(WizardFlowTest, SavesFixedSettingsWithTheDefaultPassword) {
  sim.AddDevice(Device(kMac));
  ChooseSettings(false);
  Save();
  ASSERT_EQ(sheet.GetActiveIndex(), 5);
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_FINISH);

  // Pauses: 5 s after the accepted command, 5 s before the reboot, 1 s per
  // call while the device is away, 5 s before the finish page.
  ASSERT_GE(pauses.size(), 3u);
  EXPECT_EQ(pauses[0].ms, 5000u);
  EXPECT_EQ(pauses[0].progress, 0);
  EXPECT_EQ(pauses[0].status, Text(IDS_SAVING_NETWORK));
  EXPECT_EQ(pauses[1].ms, 5000u);
  EXPECT_EQ(pauses[1].progress, 25);
  for (size_t i = 2; i + 1 < pauses.size(); ++i) {
    EXPECT_EQ(pauses[i].ms, 1000u);
    EXPECT_EQ(pauses[i].progress, 25 + static_cast<int>(i) - 1);
    EXPECT_EQ(pauses[i].status, Text(IDS_REBOOTING));
  }
  EXPECT_EQ(pauses.back().ms, 5000u);
  EXPECT_EQ(pauses.back().progress, 180);

  const auto sets = RequestsOf(3);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_TRUE(Carries(sets[0], "mxqe"));
  EXPECT_TRUE(RequestsOf(7).empty());
  ASSERT_EQ(RequestsOf(5).size(), 1u);

  const auto device = sim.Device(kMac);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->ipAddress, Ip(10, 20, 30, 40));
  EXPECT_EQ(device->subnetMask, Ip(255, 255, 0, 0));
  EXPECT_EQ(device->gatewayAddress, Ip(10, 20, 0, 1));
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ADDPDeviceInfo info{};
  MacAddress mac;
  std::memcpy(mac.bytes, kMac.data(), 6);
  ASSERT_EQ(ADDPGetDeviceInfo(h, &mac, &info), 0);
  EXPECT_EQ(info.ipAddress, Ip(10, 20, 30, 40));
  ADDPClose(h);

  sheet.PressButton(ui::PSBTN_FINISH);
  EXPECT_EQ(sheet.GetResult(), ui::ID_WIZFINISH);
}

// A second Next that gets in before the save page's posted "no buttons"
// request: a double click on Next on the summary page (both clicks read in
// one batch), or a Next pressed from elsewhere. Either way the page saves:
// the device gets the set-network command and the reboot, and the wizard
// reaches the finish page only after them.
enum class SecondNext { DoubleClick, PressedByProgram };

class SecondNextTest : public WizardFlowTest, public testing::WithParamInterface<SecondNext> {};

TEST_P(SecondNextTest, DoesNotSkipTheSave) {
  sim.AddDevice(Device(kMac));
  ChooseSettings(false);
  if (GetParam() == SecondNext::DoubleClick) {
    QWindow* window = ui::qt::Widget(sheet)->windowHandle();
    ASSERT_NE(window, nullptr);
    QAbstractButton* next = ui::qt::SheetButton(sheet, ui::PSBTN_NEXT);
    const QPointF at = next->mapTo(ui::qt::Widget(sheet), next->rect().center());
    for (QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
      QCoreApplication::postEvent(window, new QMouseEvent(type, at, window->mapToGlobal(at), Qt::LeftButton, held, {}));
    }
    QCoreApplication::sendPostedEvents();
  } else {
    sheet.PressButton(ui::PSBTN_NEXT);
    ASSERT_EQ(sheet.GetActiveIndex(), 4);
    sheet.PressButton(ui::PSBTN_NEXT);
    EXPECT_EQ(sheet.GetActiveIndex(), 4) << "the save page let a Next through that it did not press";
  }
  ASSERT_TRUE(ui::PumpMessagesUntil(
      [&] { return sheet.IsEnded() || sheet.GetActiveIndex() == 5 || ClickableButtons(sheet) == ui::PSWIZB_BACK; },
      30000));
  ui::PumpMessages();
  EXPECT_EQ(sheet.GetActiveIndex(), 5);
  EXPECT_FALSE(sheet.IsEnded());
  EXPECT_EQ(RequestsOf(3).size(), 1u) << "no set-network command";
  EXPECT_EQ(RequestsOf(5).size(), 1u) << "no reboot";
  EXPECT_EQ(sim.Device(kMac)->ipAddress, Ip(10, 20, 30, 40));
}

INSTANTIATE_TEST_SUITE_P(Wizard, SecondNextTest, testing::Values(SecondNext::DoubleClick, SecondNext::PressedByProgram),
                         [](const testing::TestParamInfo<SecondNext>& info) {
                           return info.param == SecondNext::DoubleClick ? "DoubleClick" : "PressedByProgram";
                         });

TEST_F(WizardFlowTest, DhcpSendsTheDhcpCommandOnly) {
  sim.AddDevice(Device(kMac));
  ChooseSettings(true);
  EXPECT_TRUE(sheet.m_summaryPage.m_report.Contains(Text(IDS_BY_DHCP)));
  Save();
  ASSERT_EQ(sheet.GetActiveIndex(), 5);
  EXPECT_TRUE(RequestsOf(3).empty());
  const auto dhcp = RequestsOf(7);
  ASSERT_EQ(dhcp.size(), 1u);
  // The enable byte opens the payload.
  ASSERT_GT(dhcp[0].datagram.size(), 8u);
  EXPECT_EQ(dhcp[0].datagram[8], 1);
  EXPECT_EQ(sim.Device(kMac)->dhcpEnabled, 1);
}

// The default password refused: the dialog asks, a wrong entry asks again,
// the right one lets the step and the reboot go on with it.
TEST_F(WizardFlowTest, RefusedPasswordIsAskedForUntilItFits) {
  sim.AddDevice(Device(kMac, "s3cret-pw"));
  std::vector<std::string> typed = {"wrong-one", "s3cret-pw"};
  std::vector<ui::CString> labels;
  ui::SetModalHook([&](ui::CDialog& dialog) {
    ASSERT_EQ(dialog.GetTemplateId(), IDD_PASSWORD);
    labels.push_back(dialog.GetDlgItemText(IDC_PASSWORD_USER));
    labels.push_back(dialog.GetDlgItemText(IDC_PASSWORD_LABEL));
    EXPECT_TRUE(dialog.GetDlgItemText(IDC_PASSWORD).IsEmpty());
    dialog.SetDlgItemText(IDC_PASSWORD, typed.front());
    typed.erase(typed.begin());
    dialog.OnOK();
  });
  ChooseSettings(false);
  Save();
  ASSERT_EQ(sheet.GetActiveIndex(), 5);
  EXPECT_TRUE(typed.empty());
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0], QStringLiteral("User:  root"));
  EXPECT_EQ(labels[1], QStringLiteral("Password:  "));

  const auto sets = RequestsOf(3);
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_TRUE(Carries(sets[0], "mxqe"));
  EXPECT_TRUE(Carries(sets[1], "wrong-one"));
  EXPECT_TRUE(Carries(sets[2], "s3cret-pw"));
  const auto reboots = RequestsOf(5);
  ASSERT_EQ(reboots.size(), 1u);
  EXPECT_TRUE(Carries(reboots[0], "s3cret-pw"));
  EXPECT_EQ(sim.Device(kMac)->ipAddress, Ip(10, 20, 30, 40));
}

// The settings file's default-password replaces text 45: the device whose
// password it is takes the commands without the dialog.
TEST_F(WizardFlowTest, TheSettingsFileSetsTheDefaultPassword) {
  const std::string path = testing::TempDir() + "wizard-settings.conf";
  std::ofstream(path) << "# test\ndefault-password = Line4!\n";
  setenv("ADDP_SETTINGS", path.c_str(), 1);
  ASSERT_EQ(addpsettings::ReadProcessSettings().state, addpsettings::LoadResult::State::kRead);
  unsetenv("ADDP_SETTINGS");
  sim.AddDevice(Device(kMac, "Line4!"));
  int asked = 0;
  ui::SetModalHook([&](ui::CDialog& dialog) {
    ++asked;
    dialog.OnCancel();
  });
  ChooseSettings(false);
  Save();
  addpsettings::ReadProcessSettings();  // back to the machine's own settings
  std::remove(path.c_str());
  EXPECT_EQ(asked, 0);
  ASSERT_EQ(sheet.GetActiveIndex(), 5);
  const auto sets = RequestsOf(3);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_TRUE(Carries(sets[0], "Line4!"));
}

// Cancel in the password dialog: the failure routine with the device's own
// code and message; Back leads to the summary, and Next there starts afresh
// with the default password.
TEST_F(WizardFlowTest, CancelledPasswordDialogShowsTheDevicesError) {
  devsim::DeviceConfig device = Device(kMac, "other");
  device.refusalErrorCode = 7;
  device.refusalMessage = "Invalid password";
  sim.AddDevice(device);
  int asked = 0;
  ui::SetModalHook([&](ui::CDialog& dialog) {
    ++asked;
    dialog.OnCancel();
  });
  ChooseSettings(false);
  Save();
  EXPECT_EQ(asked, 1);
  ExpectFailure(7, "Invalid password");
  EXPECT_TRUE(RequestsOf(5).empty());  // no reboot

  ui::qt::SheetButton(sheet, ui::PSBTN_BACK)->click();
  ui::PumpMessages();
  EXPECT_EQ(sheet.GetActiveIndex(), 3);
  sim.ClearRequests();
  Save();
  EXPECT_EQ(asked, 2);
  const auto sets = RequestsOf(3);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_TRUE(Carries(sets[0], "mxqe"));
  ExpectFailure(7, "Invalid password");
}

// A device that applies the commands but never answers them: -2 counts as
// accepted for the network command and for the reboot.
TEST_F(WizardFlowTest, TimedOutCommandsCountAsAccepted) {
  devsim::DeviceConfig device = Device(kMac);
  device.noCommandReply = true;
  sim.AddDevice(device);
  ui::SetModalHook([](ui::CDialog& dialog) {
    ADD_FAILURE() << "no password dialog expected";
    dialog.OnCancel();
  });
  ChooseSettings(false);
  Save();
  ASSERT_EQ(sheet.GetActiveIndex(), 5);
  EXPECT_EQ(RequestsOf(3).size(), 1u);
  EXPECT_EQ(RequestsOf(5).size(), 1u);
  EXPECT_EQ(sim.Device(kMac)->ipAddress, Ip(10, 20, 30, 40));
}

// A device that never comes back after the reboot: 61 calls, then the
// failure routine with the time-out, not the finish page.
TEST_F(WizardFlowTest, DeviceThatNeverAnswersAfterTheRebootFails) {
  devsim::DeviceConfig device = Device(kMac);
  device.rebootSilence = std::chrono::hours(1);
  sim.AddDevice(device);
  ChooseSettings(false);
  sim.ClearRequests();
  Save();
  ExpectFailure(-2, "Operation timed out");
  EXPECT_EQ(RequestsOf(5).size(), 1u);
  EXPECT_EQ(RequestsOf(1).size(), 61u);
  // The bar went up by one per further call: 25 + 60 at the last pause.
  ASSERT_FALSE(pauses.empty());
  EXPECT_EQ(pauses.back().ms, 1000u);
  EXPECT_EQ(pauses.back().progress, 85);
}

// The same road on the real clock, as a user sees it: every pause really
// waits (about 16 s in all) while the sheet keeps being painted, and the
// device then reports its new settings.
TEST_F(WizardFlowTest, WholeRoadOnTheRealClock) {
  ui::SetClock(nullptr);
  sim.AddDevice(Device(kMac));
  ChooseSettings(false);
  int paints = 0;
  PaintCounter counter(&paints);
  ui::qt::Widget(sheet)->installEventFilter(&counter);
  for (QWidget* child : ui::qt::Widget(sheet)->findChildren<QWidget*>()) child->installEventFilter(&counter);
  Save();
  ASSERT_EQ(sheet.GetActiveIndex(), 5);
  EXPECT_GT(paints, 0) << "the sheet was painted while the save page worked";
  const auto device = sim.Device(kMac);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->ipAddress, Ip(10, 20, 30, 40));
  EXPECT_EQ(device->subnetMask, Ip(255, 255, 0, 0));
  EXPECT_EQ(device->gatewayAddress, Ip(10, 20, 0, 1));
  EXPECT_EQ(device->dhcpEnabled, 0);
  sheet.PressButton(ui::PSBTN_FINISH);
  EXPECT_EQ(sheet.GetResult(), ui::ID_WIZFINISH);
}

// Cancel pressed while the network step runs is acted on when the step
// returns: the wizard closes and the reboot is never sent. Both a click that
// waits as user input and a press posted to the sheet count.
class CancelDuringStepTest : public WizardFlowTest, public testing::WithParamInterface<bool> {};

TEST_P(CancelDuringStepTest, StopsBeforeTheReboot) {
  const bool mouse = GetParam();
  sim.AddDevice(Device(kMac));
  ChooseSettings(false);
  bool pressed = false;
  onPause = [&](uint32_t) {
    if (pressed) return;
    pressed = true;
    if (mouse) {
      ui::test::QueueUserInput(sheet, ui::test::UserInput::CancelButton);
    } else {
      sheet.PostMessage(ui::PSM_PRESSBUTTON, ui::PSBTN_CANCEL);
    }
  };
  sheet.PressButton(ui::PSBTN_NEXT);
  ASSERT_TRUE(ui::PumpMessagesUntil([&] { return sheet.IsEnded(); }, 10000));
  ui::PumpMessages();
  EXPECT_EQ(sheet.GetResult(), ui::IDCANCEL);
  EXPECT_EQ(RequestsOf(3).size(), 1u);
  EXPECT_TRUE(RequestsOf(5).empty());
}

INSTANTIATE_TEST_SUITE_P(Wizard, CancelDuringStepTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "MouseClick" : "PostedPress");
                         });

}  // namespace
