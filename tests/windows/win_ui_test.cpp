// Scoutra's and Setupra's dialogs on the Windows backend, under Wine and a
// virtual X server, against the Linux device simulator playing
// devices.conf: the real dialog manager, list view, IP address fields,
// message queue and property sheet. The pauses of the sequences run on the
// replaceable clock; searches and device replies are real.
//
// Built twice, as win_finder_ui_tests (WIN_UI_FINDER) and
// win_wizard_ui_tests (WIN_UI_WIZARD): each program carries its own
// resources, as Scoutra.exe and Setupra.exe do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netguard.h"
#include "ui.h"

#ifdef WIN_UI_FINDER
#include "DeviceListDlg.h"
#include "IpSettingsDlg.h"
#include "resource.h"
#endif
#ifdef WIN_UI_WIZARD
#include "PasswordDialog.h"
#include "Resource.h"
#include "WizardSheet.h"
#endif

namespace {

constexpr const char* kPassword = "right-pw";  // devices.conf

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

// The row of the list whose MAC column reads mac, or -1.
int RowOf(const ui::CListCtrl& list, const char* mac) {
  for (int i = 0; i < list.GetItemCount(); ++i)
    if (list.GetItemText(i, 1) == mac) return i;
  return -1;
}

// What the device with this MAC reports now, asked on a handle of our own.
ADDPDeviceInfo AskDevice(uint8_t last) {
  // Zeroed first: if all ten tries below fail, the caller gets zero addresses, which its
  // comparisons reject, and not stray memory.
  ADDPDeviceInfo info{};
  const MacAddress mac{{0x02, 0x4F, 0x4B, 0x57, 0x00, last}};
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  // The call itself is the loop condition: it is repeated until it returns 0, at most ten times,
  // so one lost reply does not fail a test.
  for (int i = 0; i < 10 && ADDPGetDeviceInfo(h, &mac, &info) != 0; ++i) {
  }
  ADDPClose(h);
  return info;
}

// Puts the manual clock and a message box hook in place for each test. The hook keeps the text of
// each box in boxes and answers OK, so a test can check the messages afterwards without anyone
// there to close them.
class WinUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetClock(&clock);
    ui::SetMessageBoxHook([this](const ui::CString& text, const ui::CString&) {
      boxes.push_back(text.str());
      return ui::IDOK;
    });
  }
  // The order matters. The hooks go first, as they may refer to the fixture or to a test's locals;
  // the messages still queued are then handled with the manual clock in place, and the clock is
  // taken out last, before the member it points to is destroyed.
  void TearDown() override {
    ui::SetModalHook(nullptr);
    ui::SetMessageBoxHook(nullptr);
    ui::PumpMessages();
    ui::SetClock(nullptr);
  }
  ui::ManualClock clock;
  std::vector<std::string> boxes;
};

#ifdef WIN_UI_FINDER

// Shows the device list dialog between the base class's SetUp and TearDown, so the dialog lives
// wholly under the manual clock and the hook. A failed assertion in SetUp skips the test body,
// which can therefore count on all four rows having been listed.
class FinderTest : public WinUiTest {
 protected:
  void SetUp() override {
    WinUiTest::SetUp();
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(WaitForRows());
  }
  void TearDown() override {
    dlg.DestroyWindow();
    WinUiTest::TearDown();
  }
  // The four devices of devices.conf listed.
  bool WaitForRows() {
    return ui::PumpMessagesUntil(
        [this] {
          for (const char* mac : {"02:4F:4B:57:00:01", "02:4F:4B:57:00:02", "02:4F:4B:57:00:03", "02:4F:4B:57:00:04"})
            if (RowOf(dlg.deviceList, mac) < 0) return false;
          return true;
        },
        15000);
  }
  finder::CDeviceListDlg dlg;
};

TEST_F(FinderTest, ListsTheSimulatedDevices) {
  const int row = RowOf(dlg.deviceList, "02:4F:4B:57:00:01");
  ASSERT_GE(row, 0);
  EXPECT_EQ(dlg.deviceList.GetItemText(row, 0), "192.168.40.11");
  EXPECT_EQ(dlg.deviceList.GetItemText(row, 2), "wine-full");
  EXPECT_EQ(dlg.deviceList.GetItemText(row, 3), "ReriRerure TS 4");
  EXPECT_EQ(dlg.deviceList.GetColumnWidth(0), 95);
  EXPECT_EQ(dlg.deviceList.GetColumnHeading(3), "Product");
  // A click fills the panel with the record.
  dlg.deviceList.ClickItem(row);
  EXPECT_TRUE(dlg.GetDlgItemText(finder::IDC_IP_VIEW).Contains("Host Name: wine-full\n"));
}

TEST_F(FinderTest, WrongPasswordShowsTheDevicesOwnError) {
  dlg.deviceList.ClickItem(RowOf(dlg.deviceList, "02:4F:4B:57:00:03"));
  // Set before the command is sent, because the settings dialog opens and ends within SendCommand;
  // boxes can be checked as soon as that returns. The ASSERT leaves only this lambda, not the
  // test.
  ui::SetModalHook([](ui::CDialog& d) {
    ASSERT_EQ(d.GetTemplateId(), finder::IDD_IP_SETTINGS);
    d.SendCommand(ui::IDOK);  // Apply with the default password
  });
  dlg.SendCommand(finder::IDC_CONFIGURE_IP);
  ASSERT_EQ(boxes.size(), 1u);
  // The text is UTF-8. The literal is split after \x82 because the following "e" is a hex digit
  // and would otherwise be read as part of the escape.
  EXPECT_EQ(boxes[0],
            "An Error occured while configuring the device.\r\nError Number: 7\r\n"
            "Error Message: Z\xC5\x82" "e has\xC5\x82o u\xC5\xBCytkownika root\r\n");
}

TEST_F(FinderTest, FixedAddressShowsAfterTheTwoRefreshes) {
  dlg.deviceList.ClickItem(RowOf(dlg.deviceList, "02:4F:4B:57:00:04"));
  ui::SetModalHook([](ui::CDialog& d) {
    // A cast to a reference throws if another dialog opens here, so the fields below are never set
    // on the wrong one.
    auto& ip = dynamic_cast<finder::CIpSettingsDlg&>(d);
    ip.SendCommand(finder::IDC_MANUAL_MODE);
    ip.ipAddressField.SetAddress(192, 168, 40, 99);
    ip.subnetMaskField.SetAddress(255, 255, 0, 0);
    ip.gatewayField.SetAddress(192, 168, 0, 1);
    ip.SetDlgItemText(finder::IDC_IP_PASSWORD, kPassword);
    ip.SendCommand(ui::IDOK);
    EXPECT_EQ(ip.GetDlgItemText(finder::IDC_STATUS), "Status : Ready");
  });
  dlg.SendCommand(finder::IDC_CONFIGURE_IP);
  EXPECT_TRUE(boxes.empty());
  // The row was there before the change, so its presence proves nothing: wait until the same MAC
  // shows the new address. The row is looked up anew each time, as it may be missing or moved
  // during a refresh.
  ASSERT_TRUE(ui::PumpMessagesUntil(
      [this] {
        const int row = RowOf(dlg.deviceList, "02:4F:4B:57:00:04");
        return row >= 0 && dlg.deviceList.GetItemText(row, 0) == "192.168.40.99";
      },
      15000));
  // The list shows only what the dialog believes; this asks the device itself.
  const ADDPDeviceInfo info = AskDevice(4);
  EXPECT_EQ(info.ipAddress, Ip(192, 168, 40, 99));
  EXPECT_EQ(info.subnetMask, Ip(255, 255, 0, 0));
  EXPECT_EQ(info.gatewayAddress, Ip(192, 168, 0, 1));
}

#endif  // WIN_UI_FINDER

#ifdef WIN_UI_WIZARD

TEST_F(WinUiTest, WizardFromWelcomeToFinishGivesTheDeviceItsSettings) {
  CWizardSheet sheet;
  ASSERT_TRUE(sheet.Create());
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_TRUE(sheet.IsButtonEnabled(ui::PSBTN_NEXT));
  EXPECT_FALSE(sheet.IsButtonEnabled(ui::PSBTN_BACK));

  sheet.PressButton(ui::PSBTN_NEXT);
  ASSERT_TRUE(ui::PumpMessagesUntil([&] { return RowOf(sheet.m_discoveryPage.m_list, "02:4F:4B:57:00:04") >= 0; },
                                    15000));
  sheet.m_discoveryPage.m_list.ClickItem(RowOf(sheet.m_discoveryPage.m_list, "02:4F:4B:57:00:04"));
  ui::PumpMessages();
  EXPECT_TRUE(sheet.IsButtonEnabled(ui::PSBTN_NEXT));

  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), 2);
  sheet.m_networkPage.SendCommand(IDC_USE_STATIC);
  sheet.m_networkPage.m_ipAddress.SetAddress(192, 168, 40, 77);
  sheet.m_networkPage.m_subnetMask.SetAddress(255, 255, 255, 0);
  sheet.m_networkPage.m_gateway.SetAddress(192, 168, 40, 254);

  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), 3);
  EXPECT_TRUE(sheet.m_summaryPage.m_report.Contains("IP Address: 192.168.40.77\r\n"));

  // The hook below holds a reference to this local and stays set until TearDown, so no modal
  // dialog may open once the test body has ended.
  int asked = 0;
  ui::SetModalHook([&](ui::CDialog& d) {  // the default password is refused
    ASSERT_EQ(d.GetTemplateId(), IDD_PASSWORD);
    ++asked;
    d.SetDlgItemText(IDC_PASSWORD, kPassword);
    d.SendCommand(ui::IDOK);
  });
  sheet.PressButton(ui::PSBTN_NEXT);
  // Page 4 is not checked on the way, since the sheet may leave it while messages are pumped. If
  // page 5 is not reached, the save page's texts say where it stopped.
  ASSERT_TRUE(ui::PumpMessagesUntil([&] { return sheet.GetActiveIndex() == 5; }, 30000))
      << sheet.m_savePage.GetDlgItemText(IDC_STATUS) << " / " << sheet.m_savePage.GetDlgItemText(IDC_DETAIL);
  // Exactly one prompt: a refusal of the password typed in the hook would have asked again and
  // made this 2.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(sheet.IsButtonEnabled(ui::PSBTN_FINISH));

  const ADDPDeviceInfo info = AskDevice(4);
  EXPECT_EQ(info.ipAddress, Ip(192, 168, 40, 77));
  EXPECT_EQ(info.gatewayAddress, Ip(192, 168, 40, 254));
  // An unanswered query would also give 0 here; the address checks above rule that out.
  EXPECT_EQ(info.dhcpEnabled, 0);
  sheet.DestroyWindow();
}

#endif  // WIN_UI_WIZARD

}  // namespace

int main(int argc, char** argv) {
  // Comes before all else, so that without an isolated network no test gets to search for devices
  // or change their settings.
  if (!CheckIsolatedNetworkForTests(argv[0])) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  // Stays 1, a failure, if RunProgram returns without having run the tests.
  int result = 1;
  ui::ProgramInfo info;
  info.name = "ui tests";
  ui::RunProgram(argc, argv, info, [&] {
    // Set before the tests run, as they compare English texts such as "Product" and "Status :
    // Ready".
    ui::ApplyLanguage(ui::LANG_ENGLISH_US);
    result = RUN_ALL_TESTS();
  });
  return result;
}
