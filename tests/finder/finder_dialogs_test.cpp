// Scoutra's dialogs without a network: the texts made from a device record,
// the IP settings dialog's modes and fields, the reboot dialog's lines, the
// error box, and the default password as a setting.
#include <QLabel>
#include <QtTest>

#include <cstdio>
#include <fstream>
#include <memory>

#include "DeviceInfoDlg.h"
#include "DialogSupport.h"
#include "IpSettingsDlg.h"
#include "RebootDlg.h"
#include "addp_settings.h"
#include "finder_bench.h"
#include "resource.h"

using namespace finder;
using finder_test::MakeKnownRecord;

namespace {

// Expected text of m_detailsText in English. The mode word goes into %1 through QString::arg, and
// the literal is UTF-8, so it must pass through QString::fromUtf8 before a comparison. There is no
// newline after the last line here, while the Polish text ends with one; the comparison is exact,
// so that difference counts.
const char kDetailsEn[] =
    "Version: 256\nInterface Address: 127.0.0.1\nVendor ID: 1145133647\nMAC Address: 02:4f:4b:ab:cd:ef\n"
    "IP Address: 10.1.2.3\nSubnet Mask: 255.255.255.0\nDefault Gate: 10.1.2.254\nDNS Address: 10.1.2.53\n"
    "DHCP Mode: %1\nHOST Name: serwer-łódź\nDomain: example.lan\nHardware Type: 18\nHardware Revision: 3\n"
    "Firmware Revision: OKU-FW-3.1\nRadaZadu Port: 771\nProduktu Name: ReriRerure TS 4\nPorts Number: 4\n"
    "Advisory: 7";
const char kDetailsPl[] =
    "Wersja: 256\nAdres Interfejsu: 127.0.0.1\nVendor ID: 1145133647\nAdres MAC: 02:4f:4b:ab:cd:ef\n"
    "Adres IP: 10.1.2.3\nMaska Podsieci: 255.255.255.0\nBrama Domyślna: 10.1.2.254\nAdres DNS: 10.1.2.53\n"
    "Tryb DHCP: %1\nNazwa HOST'a: serwer-łódź\nDomena: example.lan\nHardware Type: 18\nHardware Revision: 3\n"
    "Firmware Revision: OKU-FW-3.1\nRadaZadu Port: 771\nNazwa Produktu: ReriRerure TS 4\nLiczba Portów: 4\n"
    "Porada: 7\n";
// The panel leaves out the hardware type, hardware revision and firmware lines that the details
// have, and an empty line follows the gateway. Line breaks are compared too, so a change to the
// format string has to be repeated here character by character.
const char kPanelEn[] =
    "Version: 256\nInterface Address: 127.0.0.1\nVendor ID: 1145133647\nMAC Address: 02:4f:4b:ab:cd:ef\n"
    "IP Address: 10.1.2.3\nSubnet Mask: 255.255.255.0\nGateway Address: 10.1.2.254\n\nDNS Address: 10.1.2.53\n"
    "DHCP Mode: %1\nHost Name: serwer-łódź\nDomain: example.lan\nRadaZadu Port: 771\n"
    "Product Name: ReriRerure TS 4\nPort Count: 4\nAdvisory: 7\n";
// From the second line on each line starts with a space, and "Vendor ID" and "Adres DNS" start
// with two. These spaces are part of the expected text, not indentation of the source.
const char kPanelPl[] =
    "Wersja: 256\n Adres Interfejsu: 127.0.0.1\n  Vendor ID: 1145133647\n Adres MAC: 02:4f:4b:ab:cd:ef\n"
    " Adres IP: 10.1.2.3\n Maska Podsieci: 255.255.255.0\n Brama Domyślna: 10.1.2.254\n  Adres DNS: 10.1.2.53\n"
    " Tryb DHCP: %1\n Nazwa HOST'a: serwer-łódź\n Domena: example.lan\n RadaZadu Port: 771\n"
    " Nazwa Produktu: ReriRerure TS 4\n Liczba Portów: 4\n Porada: 7\n";

uint32_t FieldValue(const ui::CIPAddressCtrl& field) {
  ui::DWORD value = 0;
  field.GetAddress(value);
  return ui::FieldToNetworkAddress(value);
}

}  // namespace

// Each test fills record_, points a dialog's m_device at it, calls Create and reads the members
// and controls straight away, with no modal loop. Qt Test runs the slots in the order they are
// declared. defaultPassword changes the string table, so it stands after the tests that expect the
// table's own password text.
class FinderDialogsTest : public QObject {
  Q_OBJECT

 private:
  // Made anew for each data row, so the recorded message boxes and captions start empty and
  // errorBox can compare the whole lists.
  std::unique_ptr<finder_test::Hooks> hooks_;
  // The dialogs get a pointer to this record, not a copy made by the test. A test therefore
  // changes it before Create, and it outlives every dialog, which are locals of the test
  // functions.
  ADDPDeviceInfo record_{};

 private slots:
  // Runs before every data row. The language is set each time because several tests switch to
  // Polish and do not switch back; deviceTextsShownAsTheyStand, for one, looks for the English
  // "HOST Name:" label.
  void init() {
    hooks_ = std::make_unique<finder_test::Hooks>();
    record_ = MakeKnownRecord();
    ui::SetThreadLanguage(ui::LANG_ENGLISH_US);
  }
  // Qt Test calls this even when a check has made the test function return early, so the hooks are
  // removed after a failure as well. The resource scripts are loaded again because defaultPassword
  // loads a replacement text into the current module.
  void cleanup() {
    hooks_.reset();
    finder_test::LoadFinderResources();
  }

  // The details of dialog 104 and the panel of the main window: the same
  // values in the same forms, the DHCP line from presentFields and
  // dhcpEnabled.
  void deviceTexts_data() {
    // The column types must be the ones the rows stream and QFETCH names, or Qt Test stops with an
    // assertion. A C string such as c.mode is stored as a QString, which is why the last column
    // has that type.
    QTest::addColumn<uint16_t>("language");
    QTest::addColumn<uint32_t>("presentFields");
    QTest::addColumn<int>("dhcpEnabled");
    QTest::addColumn<QString>("mode");
    // Bit 0x20 of presentFields marks the DHCP value as present. With it cleared, 0x7fff becomes
    // 0x7fdf and the line reads "N/A" although dhcpEnabled is 1. With the bit set, 1 gives
    // "Enabled", while 0 and 2 both give "Disabled".
    const struct {
      const char* name;
      uint32_t present;
      int dhcp;
      const char* mode;
    } cases[] = {
        {"dhcp on", 0x7fff, 1, "Enabled"},
        {"dhcp off", 0x7fff, 0, "Disabled"},
        {"dhcp 2", 0x7fff, 2, "Disabled"},
        {"dhcp field absent", 0x7fff & ~0x20u, 1, "N/A"},
    };
    // Four cases in two languages make eight rows. The mode word is the same in both, since the
    // Polish texts also show "Enabled", "Disabled" or "N/A".
    for (const auto& c : cases) {
      // The joined name is a temporary that lives to the end of the statement; newRow copies the
      // tag, so nothing keeps a pointer to it.
      QTest::newRow((std::string(c.name) + " en").c_str()) << ui::LANG_ENGLISH_US << c.present << c.dhcp << c.mode;
      QTest::newRow((std::string(c.name) + " pl").c_str()) << ui::LANG_POLISH << c.present << c.dhcp << c.mode;
    }
  }
  void deviceTexts() {
    QFETCH(uint16_t, language);
    QFETCH(uint32_t, presentFields);
    QFETCH(int, dhcpEnabled);
    QFETCH(QString, mode);
    // Has to come before the formatting call and before Create, because the texts are expected in
    // the language set at that point.
    ui::SetThreadLanguage(language);
    record_.presentFields = presentFields;
    record_.dhcpEnabled = static_cast<uint8_t>(dhcpEnabled);
    const bool pl = language == ui::LANG_POLISH;

    // The panel text comes from a free function, so it is checked without opening the main window.
    QCOMPARE(app::FormatIpViewText(record_, IDS_IP_VIEW_FORMAT), QString::fromUtf8(pl ? kPanelPl : kPanelEn).arg(mode));

    CDeviceInfoDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    const QString details = QString::fromUtf8(pl ? kDetailsPl : kDetailsEn).arg(mode);
    // The member holds the text the dialog built and the control holds what is displayed;
    // comparing both also catches a text that was built but never put on the label.
    QCOMPARE(dialog.m_detailsText, details);
    QCOMPARE(dialog.GetDlgItemText(IDC_DETAILS), details);
    const QString caption = pl ? QStringLiteral("Informacja o Urządzeniu") : QStringLiteral("Device Information");
    QCOMPARE(dialog.GetWindowText(), caption);
    // The group box repeats the window title in both languages.
    QCOMPARE(dialog.GetDlgItemText(IDC_DETAILS_GROUP), caption);
    QCOMPARE(dialog.GetDlgItemText(ui::IDOK), QStringLiteral("OK"));
    dialog.DestroyWindow();
  }

  // Device texts are outside input: markup and "&" in a host or product
  // name are shown as they stand.
  void deviceTextsShownAsTheyStand() {
    // The name is 26 characters, and with its terminating null it must fit in hostName, since
    // strcpy does not look at the size of the target.
    std::strcpy(record_.hostName, "<b>bold</b><img src=x> R&D");
    std::strcpy(record_.productName, "OKU & Co <i>TS</i>");
    // Gives the QLabel behind a dialog control. qobject_cast returns null if the control is some
    // other kind of widget.
    auto label = [](ui::CDialog& d, int id) { return qobject_cast<QLabel*>(ui::qt::Widget(*d.GetDlgItem(id))); };

    CDeviceInfoDlg info;
    info.m_device = &record_;
    QVERIFY(info.Create());
    // The newline at the end of the searched text shows that the name is followed directly by the
    // line end, with nothing cut off or added.
    QVERIFY(info.m_detailsText.Contains("HOST Name: <b>bold</b><img src=x> R&D\n"));
    QVERIFY(label(info, IDC_DETAILS) != nullptr);
    // text() returns the string as it was set, even if the label draws it as rich text. QLabel's
    // default format guesses from the content and would render the <b> tag, so the format has to
    // be checked as well as the text.
    QCOMPARE(label(info, IDC_DETAILS)->textFormat(), Qt::PlainText);
    QCOMPARE(label(info, IDC_DETAILS)->text(), info.m_detailsText);
    info.DestroyWindow();

    CRebootDlg reboot;
    reboot.m_device = &record_;
    QVERIFY(reboot.Create());
    // Equality with the bare product name holds because init chose English; the Polish line puts
    // "Nazwa Produktu : " in front of it.
    QCOMPARE(label(reboot, IDC_REBOOT_NAME)->text(), QStringLiteral("OKU & Co <i>TS</i>"));
    QCOMPARE(label(reboot, IDC_REBOOT_NAME)->textFormat(), Qt::PlainText);
    reboot.DestroyWindow();

    CIpSettingsDlg ip;
    ip.m_device = &record_;
    QVERIFY(ip.Create());
    QCOMPARE(label(ip, IDC_PRODUCT)->text(), QStringLiteral("OKU & Co <i>TS</i>"));
    QCOMPARE(label(ip, IDC_PRODUCT)->textFormat(), Qt::PlainText);
    ip.DestroyWindow();
  }

  // The IP settings dialog opens in DHCP mode for dhcpEnabled 1 and in
  // manual mode otherwise; both fill the fields from the record.
  void ipDialogOpens_data() {
    QTest::addColumn<int>("dhcpEnabled");
    QTest::addColumn<uint32_t>("presentFields");
    QTest::addColumn<int>("manualMode");
    // The expected value runs opposite to the input: dhcpEnabled 1 gives manualMode 0. A value of
    // 2 opens in manual mode, in line with deviceTexts, where it reads as "Disabled".
    QTest::newRow("dhcp 1") << 1 << 0x7fffu << 0;
    QTest::newRow("dhcp 0") << 0 << 0x7fffu << 1;
    QTest::newRow("dhcp 2") << 2 << 0x7fffu << 1;
    // presentFields is not consulted.
    QTest::newRow("dhcp 1, field absent") << 1 << (0x7fffu & ~0x20u) << 0;
  }
  void ipDialogOpens() {
    QFETCH(int, dhcpEnabled);
    QFETCH(uint32_t, presentFields);
    QFETCH(int, manualMode);
    record_.dhcpEnabled = static_cast<uint8_t>(dhcpEnabled);
    record_.presentFields = presentFields;
    // The record is complete before Create, since that call picks the mode and fills the fields.
    CIpSettingsDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    QCOMPARE(dialog.m_manualMode, manualMode);
    QCOMPARE(dialog.m_dhcpButton.GetCheck(), manualMode == 0);
    QCOMPARE(dialog.m_manualButton.GetCheck(), manualMode == 1);
    // In DHCP mode the three address fields are disabled but not empty; the comparisons below
    // expect the record's addresses in both modes.
    for (ui::CIPAddressCtrl* field : {&dialog.m_ipAddressField, &dialog.m_subnetMaskField, &dialog.m_gatewayField})
      QCOMPARE(field->IsWindowEnabled(), manualMode == 1);
    QCOMPARE(FieldValue(dialog.m_ipAddressField), record_.ipAddress);
    QCOMPARE(FieldValue(dialog.m_subnetMaskField), record_.subnetMask);
    QCOMPARE(FieldValue(dialog.m_gatewayField), record_.gatewayAddress);
    QCOMPARE(dialog.GetDlgItemText(IDC_MAC), QStringLiteral("02:4f:4b:ab:cd:ef"));
    QCOMPARE(dialog.GetDlgItemText(IDC_PRODUCT), QStringLiteral("ReriRerure TS 4"));
    // Holds while no default-password setting has been read, because such a setting would take the
    // place of the table's text.
    QCOMPARE(dialog.GetDlgItemText(IDC_IP_PASSWORD), ui::LoadStringOrEmpty(IDS_DEFAULT_PASSWORD));
    QCOMPARE(dialog.GetDlgItemText(IDC_STATUS), QString());
    dialog.DestroyWindow();
  }

  void ipDialogTexts_data() {
    QTest::addColumn<uint16_t>("language");
    // The order of this list is the order in which ipDialogTexts collects the texts: the caption
    // first, then twelve controls, thirteen entries in all. A new control needs an entry in both
    // language rows and its id at the same place in the loop.
    QTest::addColumn<QStringList>(
        "texts");  // caption, 1024, 1025, 1026, 1017, 1018, 1027, 1028, 1005, 1029, 1030, 1, 2
    QTest::newRow("en") << ui::LANG_ENGLISH_US
                        << QStringList{"IP Address Setting",
                                       "Assign an IP Address, subnet mask and gateway to your Dazo device.  Contact "
                                       "your network administrator if you do not know this information.",
                                       "Product:",
                                       "MAC Address:",
                                       "Automatically obtain network settings via DHCP",
                                       "Manually configure network settings",
                                       "IP Address:",
                                       "Subnet Mask:",
                                       "Default Gateway",
                                       "User: root",
                                       "Password:",
                                       "Apply",
                                       "Cancel"};
    QTest::newRow("pl") << ui::LANG_POLISH
                        << QStringList{"Ustawienia Adresu IP",
                                       "Ustaw Adres IP, Maskę podsieci, Bramę domyślną w twoim urządzeniu OKU. "
                                       "Skontaktuj się z administratorem jeżeli nie znasz tych informacji.",
                                       "Produkt:",
                                       "Adres MAC:",
                                       "Automatycznie uzyskaj konfigurację sieci z serwera DHCP",
                                       "Ręcznie ustaw konfigurację sieci",
                                       "Adres IP:",
                                       "Maska podsieci:",
                                       "Brama domyślna",
                                       "Użytkownik: root",
                                       "Hasło:",
                                       "Zastosuj",
                                       "Anuluj"};
  }
  void ipDialogTexts() {
    QFETCH(uint16_t, language);
    QFETCH(QStringList, texts);
    ui::SetThreadLanguage(language);
    CIpSettingsDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    // Everything is gathered before one comparison, so a failure reports the index of the first
    // differing text, which leads back to the id: index 0 is the caption, index 1 is control 1024.
    QStringList shown{ui::ToQString(dialog.GetWindowText())};
    for (int id : {1024, 1025, 1026, 1017, 1018, 1027, 1028, 1005, 1029, 1030, 1, 2})
      shown << dialog.GetDlgItemText(id);
    QCOMPARE(shown, texts);
    dialog.DestroyWindow();
  }

  // Either radio button reloads the address fields from the record (edits
  // are lost) and puts the stored password back.
  void ipDialogRadioReloads_data() {
    // The last row clicks the button that is already checked, so the reload must follow from the
    // click itself and not from a change of mode.
    QTest::addColumn<int>("dhcpEnabled");
    QTest::addColumn<int>("click");  // 1017 or 1018
    QTest::addColumn<int>("manualMode");
    QTest::newRow("dhcp -> manual") << 1 << IDC_MANUAL_MODE << 1;
    QTest::newRow("manual -> dhcp") << 0 << IDC_DHCP_MODE << 0;
    QTest::newRow("manual -> manual again") << 0 << IDC_MANUAL_MODE << 1;
  }
  void ipDialogRadioReloads() {
    QFETCH(int, dhcpEnabled);
    QFETCH(int, click);
    QFETCH(int, manualMode);
    record_.dhcpEnabled = static_cast<uint8_t>(dhcpEnabled);
    CIpSettingsDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    dialog.SetDlgItemText(IDC_IP_PASSWORD, "typed");
    dialog.m_ipAddressField.SetAddress(192, 168, 7, 7);
    dialog.m_gatewayField.ClearAddress();

    ui::test::Click(click == IDC_MANUAL_MODE ? dialog.m_manualButton : dialog.m_dhcpButton);
    // Handles messages still queued after the click, so that the checks see its full effect.
    ui::PumpMessages();

    QCOMPARE(dialog.m_manualMode, manualMode);
    QCOMPARE(dialog.m_manualButton.GetCheck(), manualMode == 1);
    QCOMPARE(dialog.m_dhcpButton.GetCheck(), manualMode == 0);
    QCOMPARE(dialog.m_ipAddressField.IsWindowEnabled(), manualMode == 1);
    QCOMPARE(FieldValue(dialog.m_ipAddressField), record_.ipAddress);
    QCOMPARE(FieldValue(dialog.m_gatewayField), record_.gatewayAddress);
    // Written out here and in rebootDialogTexts, not read from the table, so a change to text
    // 10033 must be made in both tests too.
    QCOMPARE(dialog.GetDlgItemText(IDC_IP_PASSWORD), QStringLiteral("mxqe"));
    dialog.DestroyWindow();
  }

  // The reboot dialog's lines: in English the name line is the bare
  // product name (there is no English text 10044).
  void rebootDialogTexts_data() {
    QTest::addColumn<uint16_t>("language");
    // Eight entries: the caption, then seven controls in the order of the loop in
    // rebootDialogTexts. The test also uses entry 1 by position for m_nameText, so the name line
    // has to stay second.
    QTest::addColumn<QStringList>("texts");  // caption, 1015, 1016, 1023, 1022, 1020, 1, 1013
    QTest::newRow("en") << ui::LANG_ENGLISH_US
                        << QStringList{"Device Reboot",
                                       "ReriRerure TS 4",
                                       "MAC Address :  02:4f:4b:ab:cd:ef",
                                       "User:  root",
                                       "Pasword :",
                                       "Reboot",
                                       "Close",
                                       ""};
    QTest::newRow("pl") << ui::LANG_POLISH
                        << QStringList{"Restart Urządzenia",
                                       "Nazwa Produktu : ReriRerure TS 4",
                                       "Adres MAC : 02:4f:4b:ab:cd:ef",
                                       "Użytkownik:  root",
                                       "Hasło :",
                                       "Restart",
                                       "Zamknij",
                                       ""};
  }
  void rebootDialogTexts() {
    QFETCH(uint16_t, language);
    QFETCH(QStringList, texts);
    ui::SetThreadLanguage(language);
    CRebootDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    QStringList shown{ui::ToQString(dialog.GetWindowText())};
    for (int id : {1015, 1016, 1023, 1022, 1020, 1, 1013}) shown << dialog.GetDlgItemText(id);
    QCOMPARE(shown, texts);
    QCOMPARE(dialog.m_nameText, texts[1]);
    // The password field is not among the listed controls; 1022 in the list is only its label.
    QCOMPARE(dialog.GetDlgItemText(IDC_REBOOT_PASSWORD), QStringLiteral("mxqe"));
    dialog.DestroyWindow();
  }

  // The error box: code and message, and the power-cycle advice for a
  // time-out only. A null handle gives code -1 and an empty message.
  void errorBox_data() {
    QTest::addColumn<bool>("nullHandle");
    QTest::addColumn<uint16_t>("language");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused en") << false << ui::LANG_ENGLISH_US << 1 << "Invalid password"
                                << "An Error occured while configuring the device.\r\nError Number: 1\r\n"
                                   "Error Message: Invalid password\r\n";
    // The advice follows the normal text, which already ends in "\r\n", and starts with a "\n" of
    // its own; this gives the run "\r\n\n" in the expected string.
    QTest::newRow("timed out en")
        << false << ui::LANG_ENGLISH_US << -2 << "Operation timed out"
        << "An Error occured while configuring the device.\r\nError Number: -2\r\nError Message: Operation timed "
           "out\r\n\nTo solve this problem turn OFF the power and then turn ON the power.\nThen continue with the "
           "configuration.";
    // Only the program's own words are translated. The error message is passed through, so it
    // stays English inside the Polish box.
    QTest::newRow("timed out pl")
        << false << ui::LANG_POLISH << -2 << "Operation timed out"
        << "Wystąpił Błąd podczas konfiguracji urządzenia.\r\nNumer Błędu: -2\r\nKomunikat Błędu: Operation timed "
           "out\r\n\nAby rozwiązać ten problem Wyłącz a po chwili Załącz zasilanie urządzenia.\nNastępnie kontynuuj "
           "konfigurację.";
    // The message column is not used when nullHandle is true; the empty text after "Komunikat
    // Błędu:" has to come from the handle path itself.
    QTest::newRow("no handle pl") << true << ui::LANG_POLISH << -1 << ""
                                  << "Wystąpił Błąd podczas konfiguracji urządzenia.\r\nNumer Błędu: -1\r\n"
                                     "Komunikat Błędu: \r\n";
    QTest::newRow("no handle en") << true << ui::LANG_ENGLISH_US << -1 << ""
                                  << "An Error occured while configuring the device.\r\nError Number: -1\r\n"
                                     "Error Message: \r\n";
    // A device's text is shown as it stands, never as a format.
    QTest::newRow("percent in message") << false << ui::LANG_ENGLISH_US << 3 << "bad %s %n"
                                        << "An Error occured while configuring the device.\r\nError Number: 3\r\n"
                                           "Error Message: bad %s %n\r\n";
  }
  void errorBox() {
    QFETCH(bool, nullHandle);
    QFETCH(uint16_t, language);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, text);
    ui::SetThreadLanguage(language);
    // The cast picks the overload that takes a handle; the other branch passes a ready
    // DeviceError. Both return the code that the box shows.
    if (nullHandle)
      QCOMPARE(ShowDeviceError(nullptr, static_cast<ADDPHandle>(nullptr)), code);
    else
      QCOMPARE(ShowDeviceError(nullptr, DeviceError{code, message.toStdString()}), code);
    // Comparing the whole list also proves that exactly one box appeared.
    QCOMPARE(hooks_->messageBoxes, QStringList{text});
    QCOMPARE(hooks_->captions, QStringList{QStringLiteral("Scoutra")});
  }

  // The default password both dialogs offer is text 10033 of the string
  // table (so changing the table changes it), unless the settings file's
  // default-password replaces it; a file that cannot be used leaves the
  // table's text.
  void defaultPassword() {
    struct Case {
      const char* settings;
      const char* stringTable;  // a replacement for the table, or null
      QString offered;
    };
    // Read before the loop, while the table is still unchanged; the second and third cases expect
    // this text.
    const QString table = ui::ToQString(ui::LoadStringOrEmpty(IDS_DEFAULT_PASSWORD));
    // The first case replaces the password. The second has an unrelated key and the third a colon
    // where "=" belongs, so both fall back to the table. The fourth has an empty settings file, so
    // the altered table is what shows; its script is for language 1033, US English, the one init
    // selects.
    const Case cases[] = {
        {"default-password = from-settings\n", nullptr, QStringLiteral("from-settings")},
        {"other-key = 1\n", nullptr, table},
        {"default-password: broken\n", nullptr, table},
        // Last: the replaced table stays for the rest of the run.
        {"", "LANGUAGE 1033\nSTRINGTABLE\nBEGIN\n    10033 \"changed-by-admin\"\nEND\n",
         QStringLiteral("changed-by-admin")},
    };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath("finder-settings-test.conf").toStdString();
    for (const Case& c : cases) {
      if (c.stringTable) {
        ui::CString error;
        QVERIFY2(ui::ResourceModule::Current().LoadScriptText(c.stringTable, "", &error), error.GetString());
      }
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the settings are read. Truncation removes the previous case's line, which would
      // otherwise decide the result.
      std::ofstream(path, std::ios::trunc) << c.settings;
      // The variable is needed only during the read. The dialogs below are created after it is
      // unset and still offer the password from the file, so the values are kept in the process.
      qputenv("ADDP_SETTINGS", QByteArray::fromStdString(path));
      addpsettings::ReadProcessSettings();
      qunsetenv("ADDP_SETTINGS");
      CIpSettingsDlg ip;
      ip.m_device = &record_;
      QVERIFY(ip.Create());
      QCOMPARE(ip.GetDlgItemText(IDC_IP_PASSWORD), c.offered);
      ip.DestroyWindow();
      CRebootDlg reboot;
      reboot.m_device = &record_;
      QVERIFY(reboot.Create());
      QCOMPARE(reboot.GetDlgItemText(IDC_REBOOT_PASSWORD), c.offered);
      reboot.DestroyWindow();
    }
    // With ADDP_SETTINGS unset, this read no longer refers to the test file, which QTemporaryDir
    // deletes when the function returns.
    addpsettings::ReadProcessSettings();
  }
};

// The tests here open dialogs, edit fields and click the mode buttons, but never apply or reboot,
// so no isolated network is asked for. The moc include has to stay below the class, because the
// code it brings in needs the full definition.
FINDER_TEST_MAIN(FinderDialogsTest, false)
#include "finder_dialogs_test.moc"
#include "ui_test.h"
