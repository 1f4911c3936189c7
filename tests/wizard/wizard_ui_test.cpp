// Tests of Setupra that send no traffic: the text forms, the report, the
// sheet with its pictures, buttons and languages, and the pages that do not
// talk to a device.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <QSet>
#include <QRegularExpression>
#include <QTimer>
#include <QTranslator>

#include <cstring>
#include <string>

#include "PasswordDialog.h"
#include "PropertySheet.h"
#include "resource.h"
#include "SummaryPage.h"
#include "WizardApp.h"
#include "WizardSheet.h"
#include "wizard_test_support.h"
#include "ui_test.h"

using namespace wizardtest;

namespace {

// The buttons the user can press now, as Back/Next/Finish flags.
ui::DWORD ClickableButtons(const ui::CPropertySheet& sheet) {
  ui::DWORD flags = 0;
  if (sheet.IsButtonEnabled(ui::PSBTN_BACK)) flags |= ui::PSWIZB_BACK;
  if (sheet.IsButtonEnabled(ui::PSBTN_NEXT)) flags |= ui::PSWIZB_NEXT;
  if (sheet.IsButtonEnabled(ui::PSBTN_FINISH)) flags |= ui::PSWIZB_FINISH;
  return flags;
}

// Copies the whole list without checking its length, so a caller must pass no more bytes than
// macAddress holds. The calls here pass six.
void SetMac(ADDPDeviceInfo& device, std::initializer_list<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), device.macAddress);
}

}  // namespace

// ---- the configuration report (text 40) --------------------------------------

struct ReportCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* name;
  uint16_t language;
  bool dhcp;
  const char* product;
  const char* expected;
};

class ReportTest : public WizardTest, public testing::WithParamInterface<ReportCase> {};

// The fixture has already chosen English, so the case's language is set again before the report is
// built from the state.
TEST_P(ReportTest, FollowsTheTextOfTheLanguage) {
  const ReportCase& c = GetParam();
  UseLanguage(c.language);
  // Bytes below 0x10 show that the report pads each to two digits and uses capitals: 0x02 and 0x0F
  // must come out as 02 and 0F.
  SetMac(state.device, {0x02, 0x4F, 0x4B, 0x12, 0xAB, 0x0F});
  std::strcpy(state.device.productName, c.product);
  state.useDhcp = c.dhcp ? 1 : 0;
  // The fixed addresses are set for the DHCP cases as well. Their expected reports hold none of
  // these numbers, so a report that ignores useDhcp fails there.
  state.staticIp = Ip(10, 1, 2, 3);
  state.staticMask = Ip(255, 255, 0, 0);
  state.staticGateway = Ip(10, 1, 0, 1);
  EXPECT_EQ(BuildConfigurationReport(state).str(), c.expected);
}

// Both languages are tried in both modes. The Polish text ends in two blanks after its last line
// break, and an empty product name leaves both blanks around it in place, giving "The  with MAC
// address".
INSTANTIATE_TEST_SUITE_P(
    Wizard, ReportTest,
    testing::Values(
        ReportCase{"EnglishFixed", ui::LANG_ENGLISH_US, false, "Dazo One EM",
                   "The Dazo One EM with MAC address 02:4F:4B:12:AB:0F will be configured with the following "
                   "settings:\r\n\r\n Network Settings:\r\n    IP Address: 10.1.2.3\r\n    Subnet Mask: 255.255.0.0\r\n"
                   "    Default Gateway: 10.1.0.1 \r\n\r\n"},
        ReportCase{"EnglishDhcp", ui::LANG_ENGLISH_US, true, "Dazo One EM",
                   "The Dazo One EM with MAC address 02:4F:4B:12:AB:0F will be configured with the following "
                   "settings:\r\n\r\n Network Settings:\r\n    IP Address: Address determined by DHCP\r\n"
                   "    Subnet Mask: Address determined by DHCP\r\n    Default Gateway: Address determined by DHCP "
                   "\r\n\r\n"},
        ReportCase{"PolishFixed", ui::LANG_POLISH, false, "Dazo One EM",
                   "Urządzenie Dazo One EM o adresie MAC 02:4F:4B:12:AB:0F zostanie skonfigurowane z "
                   "następującymi ustawieniami:\r\n\r\n Ustawienia Sieci:\r\n     Adres IP: 10.1.2.3\r\n"
                   "     Maska Podsieci: 255.255.0.0\r\n     Brama Domyślna: 10.1.0.1 \r\n\r\n  "},
        ReportCase{"PolishDhcp", ui::LANG_POLISH, true, "Dazo One EM",
                   "Urządzenie Dazo One EM o adresie MAC 02:4F:4B:12:AB:0F zostanie skonfigurowane z "
                   "następującymi ustawieniami:\r\n\r\n Ustawienia Sieci:\r\n     Adres IP: Adres uzyskany z serwera "
                   "DHCP\r\n     Maska Podsieci: Adres uzyskany z serwera DHCP\r\n     Brama Domyślna: Adres uzyskany "
                   "z serwera DHCP \r\n\r\n  "},
        ReportCase{"EmptyProduct", ui::LANG_ENGLISH_US, true, "",
                   "The  with MAC address 02:4F:4B:12:AB:0F will be configured with the following settings:\r\n\r\n"
                   " Network Settings:\r\n    IP Address: Address determined by DHCP\r\n    Subnet Mask: Address "
                   "determined by DHCP\r\n    Default Gateway: Address determined by DHCP \r\n\r\n"}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// ---- the sheet -------------------------------------------------------------------

using SheetTest = WizardTest;

TEST_F(SheetTest, IsAWizard97WithoutHelpAndWithBothPictures) {
  CWizardSheet sheet;
  // The flags are read before Create, so what is checked here is the work of the constructor
  // alone.
  const ui::DWORD flags = sheet.m_psh.dwFlags;
  EXPECT_TRUE(flags & ui::PSH_WIZARD);
  EXPECT_TRUE(flags & ui::PSH_WIZARD97);
  EXPECT_FALSE(flags & (ui::PSH_HASHELP | ui::PSH_WIZARDCONTEXTHELP));
  // Compared with the full mask because both bits of a pair are needed: a plain test of the masked
  // value would pass with only one of them set.
  EXPECT_EQ(flags & (ui::PSH_WATERMARK | ui::PSH_USEHBMWATERMARK), ui::PSH_WATERMARK | ui::PSH_USEHBMWATERMARK);
  EXPECT_EQ(flags & (ui::PSH_HEADER | ui::PSH_USEHBMHEADER), ui::PSH_HEADER | ui::PSH_USEHBMHEADER);
  EXPECT_EQ(ui::GetBitmapSize(sheet.m_psh.hbmWatermark), (ui::Size{165, 432}));
  EXPECT_EQ(ui::GetBitmapSize(sheet.m_psh.hbmHeader), (ui::Size{49, 49}));

  ASSERT_EQ(sheet.GetPageCount(), 6);
  // In page order. Other tests rely on these positions when they open or expect page 2, 3 or 5 by
  // index.
  const int templates[] = {IDD_WELCOME, IDD_DISCOVERY,     IDD_NETWORK_SETTINGS,
                           IDD_SUMMARY, IDD_SAVE_SETTINGS, IDD_FINISH};
  // Each subtitle has the number after its title: the network settings page, at index 2, takes
  // texts 20 and 21.
  const int titles[] = {3, 11, 20, 37, 42, 52};
  for (int i = 0; i < 6; ++i) {
    const ui::CPropertyPage* page = sheet.GetPage(i);
    EXPECT_EQ(page->GetTemplateId(), templates[i]);
    EXPECT_EQ(page->m_psp.dwSize, 48u);
    EXPECT_FALSE(page->m_psp.dwFlags & ui::PSP_HASHELP);
    EXPECT_FALSE(page->m_psp.dwFlags & ui::PSP_HIDEHEADER);
    EXPECT_EQ(page->m_psp.pszHeaderTitle, Text(titles[i]));
    EXPECT_EQ(page->m_psp.pszHeaderSubTitle, Text(titles[i] + 1));
  }
}

TEST_F(SheetTest, HeaderPictureFallsBackTo141AndIsLeftOutWhenBothAreMissing) {
  const auto without = [](std::initializer_list<const char*> ids) {
    // Copying an initializer_list copies no elements: ids still refers to the array of the call,
    // which lasts until the end of the full expression. The edit must therefore be used within the
    // same statement, as in LoadResources(without({"129"})).
    return [ids](const QString& text) {
      QString edited = text;
      for (const char* id : ids) {
        // The multiline option lets ^ and $ match at every line, so only lines that begin with the
        // number and BITMAP are emptied and the rest of the script stays as it is.
        edited.remove(QRegularExpression(QStringLiteral("^%1 BITMAP.*$").arg(QLatin1String(id)),
                                         QRegularExpression::MultilineOption));
      }
      return edited;
    };
  };

  LoadResources(without({"129"}));
  {
    CWizardSheet sheet;
    EXPECT_EQ(ui::GetBitmapSize(sheet.m_psh.hbmHeader), (ui::Size{48, 48}));
    EXPECT_TRUE(sheet.m_psh.dwFlags & ui::PSH_HEADER);
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(ui::GetBitmapSize(sheet.GetHeaderBitmap()), (ui::Size{48, 48}));
  }

  // 141 sits on the white header band in 16 colours.
  {
    const QImage picture = ui::ToQPixmap(ui::LoadBitmap(IDB_HEADER_SMALL)).toImage();
    ASSERT_FALSE(picture.isNull());
    for (QPoint corner : {QPoint(0, 0), QPoint(47, 0), QPoint(0, 47), QPoint(47, 47)})
      EXPECT_EQ(picture.pixelColor(corner), QColor(Qt::white));
    // A set keeps each pixel value once, so its size is the number of colours in use. Fewer than
    // 16 is fine; blending at the edges would soon give more.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y));
    EXPECT_LE(colours.size(), 16);
  }

  LoadResources(without({"129", "141"}));
  {
    CWizardSheet sheet;
    EXPECT_EQ(sheet.m_psh.hbmHeader, nullptr);
    EXPECT_FALSE(sheet.m_psh.dwFlags & (ui::PSH_HEADER | ui::PSH_USEHBMHEADER));
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(sheet.GetHeaderBitmap(), nullptr);
    EXPECT_TRUE(sheet.IsHeaderShown());  // the texts stay
  }

  LoadResources(without({"130"}));
  {
    CWizardSheet sheet;
    EXPECT_FALSE(sheet.m_psh.dwFlags & (ui::PSH_WATERMARK | ui::PSH_USEHBMWATERMARK));
    EXPECT_EQ(ui::GetBitmapSize(sheet.m_psh.hbmHeader), (ui::Size{49, 49}));
  }
  // The loaded scripts outlast this test and UseLanguage loads them only once, so the unedited
  // ones are put back here. Otherwise later tests would run without picture 130.
  LoadResources();
}

TEST_F(SheetTest, WelcomePageOffersNextOnlyAndCancelEndsAtOnce) {
  CWizardSheet sheet;
  ASSERT_TRUE(sheet.Create());
  // Button requests are posted, not carried out at once, so the row shows the page's wish only
  // after the messages have been pumped.
  ui::PumpMessages();
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_NEXT);
  EXPECT_TRUE(sheet.IsButtonEnabled(ui::PSBTN_CANCEL));
  EXPECT_EQ(sheet.GetHeaderTitle(), Text(3));
  EXPECT_EQ(sheet.GetHeaderSubTitle(), Text(4));
  EXPECT_EQ(ui::GetBitmapSize(sheet.GetHeaderBitmap()), (ui::Size{49, 49}));
  EXPECT_FALSE(sheet.IsWatermarkShown());
  EXPECT_EQ(ui::qt::Widget(sheet)->windowTitle(), QStringLiteral("Device Configuration Wizard Sample"));

  ui::qt::SheetButton(sheet, ui::PSBTN_CANCEL)->click();
  EXPECT_TRUE(sheet.IsEnded());
  EXPECT_EQ(sheet.GetResult(), ui::IDCANCEL);
  EXPECT_EQ(sheet.m_discoveryPage.m_handle, nullptr);  // the discovery page never ran
}

TEST_F(SheetTest, EscapeAndTheCloseBoxAreCancel) {
  CWizardSheet sheet;
  ASSERT_TRUE(sheet.Create());
  ui::PumpMessages();
  ui::qt::Widget(sheet)->close();
  EXPECT_TRUE(sheet.IsEnded());
  EXPECT_EQ(sheet.GetResult(), ui::IDCANCEL);
}

// A page that changes the buttons several times in one handler: the changes
// come after the handler, the last one wins.
TEST_F(SheetTest, ButtonRequestsArePostedAndTheLastOneWins) {
  CWizardSheet sheet;
  ASSERT_TRUE(sheet.Create());
  ui::PumpMessages();
  // Neither request matches the row now shown. Had the first one won, Finish would be missing at
  // the end; had they been carried out at once, the next check would not find Next alone.
  sheet.m_welcomePage.SetWizardButtons(ui::PSWIZB_BACK);
  sheet.m_welcomePage.SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_NEXT);  // not yet
  ui::PumpMessages();
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
  EXPECT_EQ(sheet.GetWizardButtons(), ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
}

TEST_F(SheetTest, NetworkAndSummaryPagesOfferBackAndNext) {
  SetMac(state.device, {0, 0x4F, 0x4B, 1, 2, 3});
  CWizardSheet sheet;
  ASSERT_TRUE(sheet.Create());
  // Goes straight to the network page at index 2, past the discovery page, so the test needs no
  // device.
  ASSERT_TRUE(sheet.SetActivePage(2));
  ui::PumpMessages();
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  EXPECT_EQ(sheet.GetHeaderTitle(), Text(20));
  EXPECT_EQ(sheet.GetHeaderSubTitle(), Text(21));
  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  EXPECT_EQ(sheet.GetActiveIndex(), 3);
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  EXPECT_EQ(sheet.GetHeaderSubTitle(), Text(38));
  EXPECT_TRUE(sheet.GetHeaderSubTitle().Contains("\n"));
}

TEST_F(SheetTest, FinishPageOffersFinishOnlyAndFinishEndsTheWizard) {
  CWizardSheet sheet;
  ASSERT_TRUE(sheet.Create());
  ASSERT_TRUE(sheet.SetActivePage(5));
  ui::PumpMessages();
  EXPECT_EQ(ClickableButtons(sheet), ui::PSWIZB_FINISH);
  EXPECT_TRUE(sheet.IsButtonEnabled(ui::PSBTN_CANCEL));
  EXPECT_EQ(sheet.GetHeaderTitle(), Text(52));
  ui::qt::SheetButton(sheet, ui::PSBTN_FINISH)->click();
  EXPECT_TRUE(sheet.IsEnded());
  EXPECT_EQ(sheet.GetResult(), ui::ID_WIZFINISH);
}

// The modal run ends with the button that closed the sheet, and the page
// windows go with it.
TEST_F(SheetTest, ModalRunReturnsFinishOrCancel) {
  {
    CWizardSheet sheet;
    // DoModal does not return until the sheet is closed, so the clicks are queued beforehand with
    // a zero timer and run once its event loop turns.
    QTimer::singleShot(0, [&] {
      sheet.SetActivePage(5);
      // click() does nothing on a disabled button. Finish is enabled by a posted request, which
      // has to be handled first.
      ui::PumpMessages();
      ui::qt::SheetButton(sheet, ui::PSBTN_FINISH)->click();
    });
    EXPECT_EQ(sheet.DoModal(), ui::ID_WIZFINISH);
    EXPECT_EQ(ui::qt::Widget(sheet), nullptr);
    EXPECT_FALSE(sheet.m_finishPage.IsWindow());
  }
  {
    CWizardSheet sheet;
    QTimer::singleShot(0, [&] { ui::qt::SheetButton(sheet, ui::PSBTN_CANCEL)->click(); });
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
  }
}

// ---- languages ---------------------------------------------------------------

struct LanguageCase {
  const char* name;
  uint16_t languageId;  // the user's default language identifier
  uint16_t language;
};

class LanguageTest : public WizardTest, public testing::WithParamInterface<LanguageCase> {
 protected:
  void TearDown() override {
    // Back to Qt's own English texts for the tests that follow.
    QCoreApplication* app = QCoreApplication::instance();
    // findChildren returns a list of its own, so deleting translators on the way does not disturb
    // the loop. It finds them only because they are children of the application.
    for (QTranslator* translator : app->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
    WizardTest::TearDown();
  }
};

TEST_P(LanguageTest, TheUserLocaleChoosesTheTexts) {
  const LanguageCase& c = GetParam();
  // SelectLanguage both returns its choice and makes it the thread's language, and the two are
  // checked apart.
  EXPECT_EQ(CWizardApp::SelectLanguage(c.languageId), c.language);
  EXPECT_EQ(ui::ThreadLanguage(), c.language);
  // Has to come before the sheet is made, so that its texts and button captions are created in the
  // chosen language.
  ui::ApplyLanguage(c.language);
  const bool polish = c.language == ui::LANG_POLISH;

  CWizardSheet sheet;
  ASSERT_TRUE(sheet.Create());
  ui::PumpMessages();
  EXPECT_EQ(sheet.GetHeaderTitle(), polish
                                        ? QStringLiteral("Witamy w Czarodzieju Konfiguracji Urządzenia z Serii Vormex")
                                        : QStringLiteral("Welcome to the Vormex Device Configuration Wizard Sample"));
  EXPECT_EQ(ui::qt::Widget(sheet)->windowTitle(), polish ? QStringLiteral("Setupra Czarodziej Konfiguracji")
                                                         : QStringLiteral("Device Configuration Wizard Sample"));
  EXPECT_EQ(ui::qt::SheetButton(sheet, ui::PSBTN_NEXT)->text(),
            polish ? QStringLiteral("&Dalej >") : QStringLiteral("&Next >"));
  EXPECT_EQ(ui::qt::SheetButton(sheet, ui::PSBTN_BACK)->text(),
            polish ? QStringLiteral("< &Wstecz") : QStringLiteral("< &Back"));
  EXPECT_EQ(ui::qt::SheetButton(sheet, ui::PSBTN_CANCEL)->text(),
            polish ? QStringLiteral("Anuluj") : QStringLiteral("Cancel"));
  // The mnemonic mark is removed before the comparison, so the caption passes with or without one,
  // wherever it stands.
  EXPECT_EQ(ui::qt::SheetButton(sheet, ui::PSBTN_FINISH)->text().remove(QLatin1Char('&')),
            polish ? QStringLiteral("Zakończ") : QStringLiteral("Finish"));
}

// The low ten bits of an identifier name the language and the rest the country variant: 0x0415,
// 0x0015 and 0x0815 all give 0x15, Polish. German and the neutral 0 have no texts of their own and
// fall back to English.
INSTANTIATE_TEST_SUITE_P(Wizard, LanguageTest,
                         testing::Values(LanguageCase{"pl_PL", 0x0415, ui::LANG_POLISH},
                                         LanguageCase{"pl", 0x0015, ui::LANG_POLISH},
                                         LanguageCase{"pl_other_sublanguage", 0x0815, ui::LANG_POLISH},
                                         LanguageCase{"en_US", 0x0409, ui::LANG_ENGLISH_US},
                                         LanguageCase{"de_DE", 0x0407, ui::LANG_ENGLISH_US},
                                         LanguageCase{"neutral", 0x0000, ui::LANG_ENGLISH_US}),
                         [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

// ---- network settings page ---------------------------------------------------------

class NetworkPageTest : public WizardTest {
 protected:
  void SetUp() override {
    // The base clears the wizard state, so it has to run before the device is filled in.
    WizardTest::SetUp();
    SetMac(state.device, {0, 0x4F, 0x4B, 1, 2, 3});
    state.device.ipAddress = Ip(192, 168, 7, 20);
    state.device.subnetMask = Ip(255, 255, 255, 0);
    state.device.gatewayAddress = Ip(192, 168, 7, 1);
  }

  // Opens the sheet on the network page. ASSERT macros need a function that returns void, so the
  // sheet is passed in instead of being returned.
  void Open(CWizardSheet& sheet) {
    ASSERT_TRUE(sheet.Create());
    ASSERT_TRUE(sheet.SetActivePage(2));
    ui::PumpMessages();
  }

  // Clicks the Qt widget behind the control, so the page learns of the change as it would from a
  // user and gets to enable or disable the address fields.
  static void ClickRadio(ui::CDialog& page, int id) {
    ui::CWnd* control = page.GetDlgItem(id);
    ASSERT_NE(control, nullptr);
    auto* button = qobject_cast<QAbstractButton*>(ui::qt::Widget(*control));
    ASSERT_NE(button, nullptr);
    button->click();
    ui::PumpMessages();
  }

  static ui::DWORD Field(ui::CIPAddressCtrl& field) {
    ui::DWORD value = 0;
    field.GetAddress(value);
    return value;
  }
};

TEST_F(NetworkPageTest, DeviceOnDhcpOpensInDhcpModeWithItsAddressesShown) {
  state.device.dhcpEnabled = 1;
  CWizardSheet sheet;
  Open(sheet);
  CNetworkSettingsPage& page = sheet.m_networkPage;
  // 0 stands for DHCP and 1 for fixed addresses. The fields are disabled in this mode but still
  // filled from the device.
  EXPECT_EQ(page.m_choice, 0);
  EXPECT_FALSE(page.m_ipAddress.IsWindowEnabled());
  EXPECT_FALSE(page.m_gateway.IsWindowEnabled());
  EXPECT_EQ(Field(page.m_ipAddress), 0xC0A80714u);
  EXPECT_EQ(Field(page.m_subnetMask), 0xFFFFFF00u);
  EXPECT_EQ(Field(page.m_gateway), 0xC0A80701u);

  sheet.PressButton(ui::PSBTN_NEXT);
  EXPECT_EQ(state.useDhcp, 1);
  EXPECT_EQ(state.staticIp, 0u);  // untouched
}

TEST_F(NetworkPageTest, FixedSettingsAreStoredInNetworkOrderAsTyped) {
  CWizardSheet sheet;
  Open(sheet);
  CNetworkSettingsPage& page = sheet.m_networkPage;
  // dhcpEnabled is still zero from the base SetUp, so the page opens on fixed addresses.
  EXPECT_EQ(page.m_choice, 1);
  EXPECT_TRUE(page.m_ipAddress.IsWindowEnabled());
  page.m_ipAddress.SetAddress(10, 0, 0, 99);
  page.m_subnetMask.SetAddress(255, 0, 255, 0);  // not contiguous: taken as it is
  page.m_gateway.ClearAddress();                 // empty reads 0.0.0.0
  sheet.PressButton(ui::PSBTN_NEXT);
  // The page moves on, so neither the mask with a gap nor the missing gateway holds it back.
  EXPECT_EQ(sheet.GetActiveIndex(), 3);
  EXPECT_EQ(state.useDhcp, 0);
  EXPECT_EQ(state.staticIp, Ip(10, 0, 0, 99));
  EXPECT_EQ(state.staticMask, Ip(255, 0, 255, 0));
  EXPECT_EQ(state.staticGateway, 0u);
}

// Back from the summary and Next again stores the choice anew; the page
// starts over from the device's own values.
TEST_F(NetworkPageTest, BackAndNextOverwriteTheChoice) {
  CWizardSheet sheet;
  Open(sheet);
  CNetworkSettingsPage& page = sheet.m_networkPage;
  page.m_ipAddress.SetAddress(10, 0, 0, 99);
  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), 3);
  EXPECT_TRUE(sheet.m_summaryPage.m_report.Contains("IP Address: 10.0.0.99"));

  sheet.PressButton(ui::PSBTN_BACK);
  ui::PumpMessages();
  ASSERT_EQ(sheet.GetActiveIndex(), 2);
  EXPECT_EQ(Field(page.m_ipAddress), 0xC0A80714u);  // the device's value again
  EXPECT_EQ(page.m_choice, 1);

  ClickRadio(page, IDC_USE_DHCP);
  EXPECT_FALSE(page.m_ipAddress.IsWindowEnabled());
  sheet.PressButton(ui::PSBTN_NEXT);
  ui::PumpMessages();
  EXPECT_EQ(state.useDhcp, 1);
  EXPECT_EQ(state.staticIp, Ip(10, 0, 0, 99));  // from the first pass, unread
  EXPECT_TRUE(sheet.m_summaryPage.m_report.Contains("IP Address: Address determined by DHCP"));

  // And back to fixed with the radio button the user clicks.
  sheet.PressButton(ui::PSBTN_BACK);
  ui::PumpMessages();
  ClickRadio(page, IDC_USE_STATIC);
  EXPECT_EQ(page.m_choice, 1);
  EXPECT_TRUE(page.m_ipAddress.IsWindowEnabled());
  sheet.PressButton(ui::PSBTN_NEXT);
  EXPECT_EQ(state.useDhcp, 0);
  EXPECT_EQ(state.staticIp, Ip(192, 168, 7, 20));
}

// The password dialog's field stops at the 255 bytes a command carries: 255
// Polish letters are 510 bytes, and the field keeps 127 of them.
TEST_F(WizardTest, PasswordFieldStopsAt255BytesOfUtf8) {
  CPasswordDialog dialog(nullptr);
  ASSERT_TRUE(dialog.Create());
  dialog.SetDlgItemText(IDC_PASSWORD, ui::FromQString(QString(255, QChar(0x0105))));
  // U+0105 takes two bytes in UTF-8, so 127 letters make 254 bytes and a 128th would make 256. One
  // byte stays unused rather than half a letter being kept.
  EXPECT_EQ(dialog.GetDlgItemText(IDC_PASSWORD), QString(127, QChar(0x0105)));
  // Plain ASCII takes one byte a letter, so all 255 fit: the limit counts bytes, not letters.
  dialog.SetDlgItemText(IDC_PASSWORD, std::string(255, 'x'));
  EXPECT_EQ(dialog.GetDlgItemText(IDC_PASSWORD).GetLength(), 255);
  dialog.OnOK();
  EXPECT_EQ(dialog.m_password.GetLength(), 255);
}
