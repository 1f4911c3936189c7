// Scoutra's and Setupra's dialogs as a user drives them, one source for both
// backends of the windowing layer: on Windows (under Wine and a virtual X
// server: the real dialog manager, list view, IP address fields, message
// queue and property sheet) and on Qt (the offscreen platform). The device
// simulator plays tests/windows/devices.conf beside the program (on Windows
// scripts/wine-exec starts it, on Linux with-devices.sh). The pauses of the
// sequences run on the replaceable clock; searches and replies are real.
//
// Built twice per platform, with DIALOG_TESTS_FINDER and with DIALOG_TESTS_WIZARD: each
// program carries its own resources, as Scoutra and Setupra do.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netguard.h"
#include "ui.h"
#include "ui_test.h"

#ifdef DIALOG_TESTS_FINDER
#include "DeviceListDlg.h"
#include "IpSettingsDlg.h"
#include "resource.h"
#endif
#ifdef DIALOG_TESTS_WIZARD
#include "PasswordDialog.h"
#include "resource.h"
#include "WizardSheet.h"
using namespace wizard;
#endif

// win_shot.cpp: the window's top-level window as it is on the screen, saved
// as a 24-bit BMP.
void SaveWindowPicture(void* window, const char* path);

namespace {

constexpr const char* kPassword = "right-pw";  // devices.conf

// DIALOG_TESTS_LANG=<tag> runs the tests in the language of that tag
// (ui/languages.txt; default: the default language); DIALOG_TESTS_SHOTS=<dir>
// saves a picture of every dialog and page the tests show there
// (<name>.bmp), for scripts/windows-screenshots.
uint16_t RunLanguage() {
  const char* tag = std::getenv("DIALOG_TESTS_LANG");
  const ui::Language* language = tag != nullptr ? ui::FindLanguageByTag(tag) : nullptr;
  return language != nullptr ? language->id : ui::DefaultLanguage().id;
}

bool Polish() { return RunLanguage() == ui::LANG_POLISH; }

// The texts the tests compare, in the language of the run.
const char* T(const char* english, const char* polish) { return Polish() ? polish : english; }

void Shot(const ui::CWnd& window, const char* name) {
#ifndef _WIN32
  (void)window;
  (void)name;
#else
  if (const char* dir = std::getenv("DIALOG_TESTS_SHOTS")) {
    ui::PumpMessages();
    SaveWindowPicture(window.GetSafeHwnd(), (std::string(dir) + "/" + name + ".bmp").c_str());
    ui::PumpMessages();
  }
#endif
}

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
  ADDPDeviceInfo info{};
  const MacAddress mac{{0x02, 0x4F, 0x4B, 0x57, 0x00, last}};
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  for (int i = 0; i < 10 && ADDPGetDeviceInfo(h, &mac, &info) != 0; ++i) {
  }
  ADDPClose(h);
  return info;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetClock(&clock);
    ui::SetMessageBoxHook([this](const ui::CString& text, const ui::CString&) {
      boxes.push_back(text.str());
      return ui::IDOK;
    });
  }
  void TearDown() override {
    ui::SetModalHook(nullptr);
    ui::SetMessageBoxHook(nullptr);
    ui::PumpMessages();
    ui::SetClock(nullptr);
  }
  ui::ManualClock clock;
  std::vector<std::string> boxes;
};

#ifdef DIALOG_TESTS_FINDER

class FinderTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(WaitForRows());
  }
  void TearDown() override {
    dlg.DestroyWindow();
    DialogTest::TearDown();
  }
  // The four devices of devices.conf listed.
  bool WaitForRows() {
    return ui::PumpMessagesUntil(
        [this] {
          for (const char* mac : {"02:4F:4B:57:00:01", "02:4F:4B:57:00:02", "02:4F:4B:57:00:03", "02:4F:4B:57:00:04"})
            if (RowOf(dlg.m_deviceList, mac) < 0) return false;
          return true;
        },
        15000);
  }
  finder::CDeviceListDlg dlg;
};

TEST_F(FinderTest, ListsTheSimulatedDevices) {
  const int row = RowOf(dlg.m_deviceList, "02:4F:4B:57:00:01");
  ASSERT_GE(row, 0);
  EXPECT_EQ(dlg.m_deviceList.GetItemText(row, 0), "192.168.40.11");
  EXPECT_EQ(dlg.m_deviceList.GetItemText(row, 2), "wine-full");
  EXPECT_EQ(dlg.m_deviceList.GetItemText(row, 3), "ReriRerure TS 4");
  EXPECT_EQ(dlg.m_deviceList.GetColumnWidth(0), 95);
  EXPECT_EQ(dlg.m_deviceList.GetColumnHeading(3), T("Product", "Produkt"));
  // A click fills the panel with the record.
  ui::test::ClickItem(dlg.m_deviceList, row);
  EXPECT_TRUE(
      dlg.GetDlgItemText(finder::IDC_IP_VIEW).Contains(T("Host Name: wine-full\n", " Nazwa HOST'a: wine-full\n")));
  Shot(dlg, "scoutra-1-main");

  // The device information dialog shows what the search delivered.
  ui::SetModalHook([](ui::CDialog& d) {
    ASSERT_EQ(d.GetTemplateId(), finder::IDD_DEVICE_INFO);
    EXPECT_TRUE(d.GetDlgItemText(finder::IDC_DETAILS).Contains("Firmware Revision: OKU-FW 3.1.7\n"));
    Shot(d, "scoutra-4-device-info");
    ui::test::SendCommand(d, ui::IDOK);
  });
  ui::test::SendCommand(dlg, finder::IDC_DEVICE_INFO);
  // The reboot dialog, closed without a reboot.
  ui::SetModalHook([](ui::CDialog& d) {
    ASSERT_EQ(d.GetTemplateId(), finder::IDD_REBOOT);
    EXPECT_EQ(d.GetDlgItemText(finder::IDC_REBOOT_MAC),
              T("MAC Address :  02:4f:4b:57:00:01", "Adres MAC : 02:4f:4b:57:00:01"));
    Shot(d, "scoutra-3-reboot");
    ui::test::SendCommand(d, ui::IDCANCEL);
  });
  ui::test::SendCommand(dlg, finder::IDC_REBOOT_DEVICE);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(FinderTest, WrongPasswordShowsTheDevicesOwnError) {
  ui::test::ClickItem(dlg.m_deviceList, RowOf(dlg.m_deviceList, "02:4F:4B:57:00:03"));
  ui::SetModalHook([](ui::CDialog& d) {
    ASSERT_EQ(d.GetTemplateId(), finder::IDD_IP_SETTINGS);
    ui::test::SendCommand(d, ui::IDOK);  // Apply with the default password
  });
  ui::test::SendCommand(dlg, finder::IDC_CONFIGURE_IP);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            std::string(T("An Error occured while configuring the device.\r\nError Number: 7\r\nError Message: ",
                          "Wyst\xC4\x85pi\xC5\x82 B\xC5\x82\xC4\x85"
                          "d podczas konfiguracji urz\xC4\x85"
                          "dzenia.\r\n"
                          "Numer B\xC5\x82\xC4\x99"
                          "du: 7\r\nKomunikat B\xC5\x82\xC4\x99"
                          "du: ")) +
                "Z\xC5\x82"
                "e has\xC5\x82o u\xC5\xBCytkownika root\r\n");
}

TEST_F(FinderTest, FixedAddressShowsAfterTheTwoRefreshes) {
  ui::test::ClickItem(dlg.m_deviceList, RowOf(dlg.m_deviceList, "02:4F:4B:57:00:04"));
  ui::SetModalHook([](ui::CDialog& d) {
    auto& ip = dynamic_cast<finder::CIpSettingsDlg&>(d);
    ui::test::SendCommand(ip, finder::IDC_MANUAL_MODE);
    ip.m_ipAddressField.SetAddress(192, 168, 40, 99);
    ip.m_subnetMaskField.SetAddress(255, 255, 0, 0);
    ip.m_gatewayField.SetAddress(192, 168, 0, 1);
    ip.SetDlgItemText(finder::IDC_IP_PASSWORD, kPassword);
    Shot(ip, "scoutra-2-ip-settings");
    ui::test::SendCommand(ip, ui::IDOK);
    EXPECT_EQ(ip.GetDlgItemText(finder::IDC_STATUS), T("Status : Ready", "Status : Gotowy"));
  });
  ui::test::SendCommand(dlg, finder::IDC_CONFIGURE_IP);
  EXPECT_TRUE(boxes.empty());
  ASSERT_TRUE(ui::PumpMessagesUntil(
      [this] {
        const int row = RowOf(dlg.m_deviceList, "02:4F:4B:57:00:04");
        return row >= 0 && dlg.m_deviceList.GetItemText(row, 0) == "192.168.40.99";
      },
      15000));
  const ADDPDeviceInfo info = AskDevice(4);
  EXPECT_EQ(info.ipAddress, Ip(192, 168, 40, 99));
  EXPECT_EQ(info.subnetMask, Ip(255, 255, 0, 0));
  EXPECT_EQ(info.gatewayAddress, Ip(192, 168, 0, 1));
}

// A window timer set on the real clock goes on on the clock SetClock puts in
// its place (the tests' clock), and leaves it again with SetClock(nullptr).
class TickingDialog : public ui::CDialog {
 public:
  TickingDialog() : CDialog(finder::IDD_REBOOT) {}
  void OnTimer(ui::UINT_PTR id) override { ticks.push_back(id); }
  std::vector<ui::UINT_PTR> ticks;
};

TEST(WindowTimers, SetClockMovesRunningTimers) {
  TickingDialog dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.SetTimer(7, 60000);  // on the real clock
  {
    ui::ManualClock manual;
    ui::SetClock(&manual);
    EXPECT_EQ(manual.ActiveTimers(), 1u);
    manual.Advance(60000);
    ui::PumpMessages();
    EXPECT_EQ(dlg.ticks, std::vector<ui::UINT_PTR>{7});
    ui::SetClock(nullptr);
    EXPECT_EQ(manual.ActiveTimers(), 0u);
  }
  EXPECT_TRUE(dlg.KillTimer(7));
  dlg.DestroyWindow();
}

#endif  // DIALOG_TESTS_FINDER

#ifdef DIALOG_TESTS_WIZARD

TEST_F(DialogTest, WizardFromWelcomeToFinishGivesTheDeviceItsSettings) {
  CWizardSheet sheet;
  ASSERT_TRUE(sheet.Create());
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_TRUE(sheet.IsButtonEnabled(ui::PSBTN_NEXT));
  EXPECT_FALSE(sheet.IsButtonEnabled(ui::PSBTN_BACK));
  Shot(sheet, "setupra-1-welcome");

  sheet.PressButton(ui::PSBTN_NEXT);
  ASSERT_TRUE(
      ui::PumpMessagesUntil([&] { return RowOf(sheet.m_discoveryPage.m_list, "02:4F:4B:57:00:04") >= 0; }, 15000));
  ui::test::ClickItem(sheet.m_discoveryPage.m_list, RowOf(sheet.m_discoveryPage.m_list, "02:4F:4B:57:00:04"));
  ui::PumpMessages();
  EXPECT_TRUE(sheet.IsButtonEnabled(ui::PSBTN_NEXT));
  Shot(sheet, "setupra-2-discovery");

  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), 2);
  ui::test::SendCommand(sheet.m_networkPage, IDC_USE_STATIC);
  sheet.m_networkPage.m_ipAddress.SetAddress(192, 168, 40, 77);
  sheet.m_networkPage.m_subnetMask.SetAddress(255, 255, 255, 0);
  sheet.m_networkPage.m_gateway.SetAddress(192, 168, 40, 254);
  Shot(sheet, "setupra-3-network");

  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), 3);
  EXPECT_TRUE(sheet.m_summaryPage.m_report.Contains(T("IP Address: 192.168.40.77\r\n", "Adres IP: 192.168.40.77\r\n")));
  Shot(sheet, "setupra-4-summary");

  int asked = 0;
  ui::SetModalHook([&](ui::CDialog& d) {  // the default password is refused
    ASSERT_EQ(d.GetTemplateId(), IDD_PASSWORD);
    ++asked;
    // Centred over the sheet, off the save page's status line and progress
    // bar.
    const ui::Rect box = ui::test::ScreenRect(d), frame = ui::test::ScreenRect(sheet);
    EXPECT_NEAR(box.x + box.cx / 2, frame.x + frame.cx / 2, 1);
    for (int id : {IDC_STATUS, IDC_PROGRESS}) {
      const ui::Rect control = ui::test::ScreenRect(*sheet.m_savePage.GetDlgItem(id));
      EXPECT_TRUE(box.y >= control.y + control.cy || box.y + box.cy <= control.y) << "covers control " << id;
    }
    Shot(sheet, "setupra-5-saving-password");  // the password dialog over the save page
    d.SetDlgItemText(IDC_PASSWORD, kPassword);
    ui::test::SendCommand(d, ui::IDOK);
  });
  sheet.PressButton(ui::PSBTN_NEXT);
  ASSERT_TRUE(ui::PumpMessagesUntil([&] { return sheet.GetActiveIndex() == 5; }, 30000))
      << sheet.m_savePage.GetDlgItemText(IDC_STATUS) << " / " << sheet.m_savePage.GetDlgItemText(IDC_DETAIL);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(sheet.IsButtonEnabled(ui::PSBTN_FINISH));
  Shot(sheet, "setupra-6-finish");

  const ADDPDeviceInfo info = AskDevice(4);
  EXPECT_EQ(info.ipAddress, Ip(192, 168, 40, 77));
  EXPECT_EQ(info.gatewayAddress, Ip(192, 168, 40, 254));
  EXPECT_EQ(info.dhcpEnabled, 0);
  sheet.DestroyWindow();
}

// The order in which the sheet asks a page's handlers when Back or Next is
// pressed, the same on both backends (PropertySheet.h): OnWizardNext /
// OnWizardBack first; OnKillActive only when they name a page to go to; a
// template id names that page. Three plain pages on Setupra's templates
// record what they are asked.
class RecordingPage : public ui::CPropertyPage {
 public:
  RecordingPage(int templateId, std::string* log) : CPropertyPage(templateId), log_(log) {}
  bool OnSetActive() override {
    *log_ += "set" + std::to_string(GetTemplateId()) + " ";
    return CPropertyPage::OnSetActive();
  }
  bool OnKillActive() override {
    *log_ += "kill ";
    return allowLeave;
  }
  ui::LRESULT OnWizardNext() override {
    *log_ += "next ";
    return go;
  }
  ui::LRESULT OnWizardBack() override {
    *log_ += "back ";
    return go;
  }
  ui::LRESULT go = 0;
  bool allowLeave = true;

 private:
  std::string* log_;
};

struct HandlerOrderCase {
  const char* name;
  int startPage;
  int button;       // PSBTN_BACK or PSBTN_NEXT
  ui::LRESULT go;   // what OnWizardNext / OnWizardBack return
  bool allowLeave;  // what OnKillActive returns
  const char* log;  // the handlers asked, in order
  int endPage;
};

void PrintTo(const HandlerOrderCase& c, std::ostream* os) { *os << c.name; }

class HandlerOrderTest : public DialogTest, public ::testing::WithParamInterface<HandlerOrderCase> {};

TEST_P(HandlerOrderTest, AsThePlatformsSheet) {
  const HandlerOrderCase& c = GetParam();
  std::string log;
  RecordingPage pages[] = {{IDD_WELCOME, &log}, {IDD_DISCOVERY, &log}, {IDD_NETWORK_SETTINGS, &log}};
  ui::CPropertySheet sheet;
  sheet.m_psh.dwFlags |= ui::PSH_WIZARD97;
  for (RecordingPage& page : pages) sheet.AddPage(&page);
  ASSERT_TRUE(sheet.Create());
  ui::PumpMessages();
  ASSERT_TRUE(sheet.SetActivePage(c.startPage));
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), c.startPage);
  pages[c.startPage].go = c.go;
  pages[c.startPage].allowLeave = c.allowLeave;
  log.clear();
  sheet.PressButton(c.button);
  ui::PumpMessages();
  EXPECT_EQ(log, c.log);
  EXPECT_EQ(sheet.GetActiveIndex(), c.endPage);
  sheet.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(
    Sheet, HandlerOrderTest,
    ::testing::Values(
        HandlerOrderCase{"NextMovesOn", 0, ui::PSBTN_NEXT, 0, true, "next kill set107 ", 1},
        HandlerOrderCase{"NextRefusedAsksNothingMore", 0, ui::PSBTN_NEXT, -1, true, "next ", 0},
        HandlerOrderCase{"NextKeptByKillActive", 0, ui::PSBTN_NEXT, 0, false, "next kill ", 0},
        HandlerOrderCase{"NextJumpsToATemplate", 0, ui::PSBTN_NEXT, IDD_NETWORK_SETTINGS, true, "next kill set108 ", 2},
        HandlerOrderCase{"NextToAnUnknownTemplateStays", 0, ui::PSBTN_NEXT, 4242, true, "next ", 0},
        HandlerOrderCase{"BackMovesBack", 2, ui::PSBTN_BACK, 0, true, "back kill set107 ", 1},
        HandlerOrderCase{"BackRefusedAsksNothingMore", 2, ui::PSBTN_BACK, -1, true, "back ", 2},
        HandlerOrderCase{"BackJumpsToATemplate", 2, ui::PSBTN_BACK, IDD_WELCOME, true, "back kill set106 ", 0}),
    [](const ::testing::TestParamInfo<HandlerOrderCase>& info) { return std::string(info.param.name); });

// Cancelling while the save page runs its steps, against the device of
// cancel-device.conf (silent for a minute after a reboot; its own ctest
// run): each way a user closes the wizard, given during the network step,
// is acted on before the reboot step. The wizard closes with Cancel and the
// device, which took the DHCP command, still answers: no reboot went out.
struct CancelWay {
  const char* name;
  ui::test::UserInput input;
};

void PrintTo(const CancelWay& way, std::ostream* os) { *os << way.name; }

class CancelDuringSaveTest : public DialogTest, public ::testing::WithParamInterface<CancelWay> {};

TEST_P(CancelDuringSaveTest, SendsNoReboot) {
  CWizardSheet sheet;
  ASSERT_TRUE(sheet.Create());
  ui::PumpMessages();
  sheet.PressButton(ui::PSBTN_NEXT);
  ASSERT_TRUE(
      ui::PumpMessagesUntil([&] { return RowOf(sheet.m_discoveryPage.m_list, "02:4F:4B:57:00:05") >= 0; }, 15000));
  ui::test::ClickItem(sheet.m_discoveryPage.m_list, RowOf(sheet.m_discoveryPage.m_list, "02:4F:4B:57:00:05"));
  ui::PumpMessages();
  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), 2);
  ui::test::SendCommand(sheet.m_networkPage, IDC_USE_DHCP);
  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), 3);

  ui::SetModalHook([](ui::CDialog& d) {  // the default password is refused
    d.SetDlgItemText(IDC_PASSWORD, kPassword);
    ui::test::SendCommand(d, ui::IDOK);
  });
  bool given = false;
  clock.onSleep = [&](uint32_t) {  // the first pause: inside the network step
    if (given) return;
    given = true;
    ui::test::QueueUserInput(sheet, GetParam().input);
  };
  sheet.PressButton(ui::PSBTN_NEXT);
  ASSERT_TRUE(ui::PumpMessagesUntil([&] { return sheet.IsEnded(); }, 20000));
  clock.onSleep = nullptr;
  EXPECT_TRUE(given);
  EXPECT_EQ(sheet.GetResult(), ui::IDCANCEL);
  const ADDPDeviceInfo info = AskDevice(5);
  EXPECT_EQ(info.macAddress[5], 5) << "the device does not answer: it was told to reboot";
  EXPECT_EQ(info.dhcpEnabled, 1);
  sheet.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(CancelWays, CancelDuringSaveTest,
                         ::testing::Values(CancelWay{"CancelButton", ui::test::UserInput::CancelButton},
                                           CancelWay{"CloseBox", ui::test::UserInput::CloseBox},
                                           CancelWay{"Escape", ui::test::UserInput::Escape},
                                           CancelWay{"AltF4", ui::test::UserInput::AltF4}),
                         [](const ::testing::TestParamInfo<CancelWay>& info) { return std::string(info.param.name); });

#endif  // DIALOG_TESTS_WIZARD

}  // namespace

int main(int argc, char** argv) {
  if (!CheckIsolatedNetworkForTests(argv[0])) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  int result = 1;
  ui::ProgramInfo info;
#ifdef DIALOG_TESTS_FINDER
  info.name = "Scoutra";
  info.resourceName = "scoutra";
#else
  info.name = "Setupra";
  info.resourceName = "setupra";
#endif
  ui::RunProgram(argc, argv, info, [&] {
    ui::ApplyLanguage(RunLanguage());
    result = RUN_ALL_TESTS();
  });
  return result;
}
