// Scoutra's main window against simulated devices: the search cycle, the
// rows, the panel, the tasks without a device, the web address, and the two
// refreshes after the IP settings and reboot dialogs.
#include <QLabel>
#include <QtTest>

#include <memory>

#include "DeviceListDlg.h"
#include "DialogSupport.h"
#include "IpSettingsDlg.h"
#include "RebootDlg.h"
#include "DeviceInfoDlg.h"
#include "finder_bench.h"
#include "resource.h"

using namespace finder;
using finder_test::Column;
using finder_test::MacOf;
using finder_test::MakeKnownDevice;

namespace {

// Upper limit in milliseconds for one wait on messages. It has to stay well above the 700 ms reply
// delay that some tests give a device, or those waits would give up before the answer comes.
constexpr int kWaitMs = 5000;
// The main window's search ends with "No Devices Found." after 60 s.
constexpr uint32_t kSearchTimeoutMs = 60000;

// The search begins after index -1, so row 0 is looked at too.
int SelectedRow(const ui::CListCtrl& list) { return list.GetNextItem(-1, ui::LVNI_SELECTED); }

}  // namespace

class FinderMainTest : public QObject {
  Q_OBJECT

 private:
  // Declared before the simulator and the window so that it outlives both, also when the members
  // are destroyed without cleanup().
  std::unique_ptr<finder_test::Hooks> hooks_;
  std::unique_ptr<devsim::Simulator> sim_;
  std::unique_ptr<CDeviceListDlg> dlg_;

  // QVERIFY2 returns from this helper only, so a failed start is recorded with the simulator's
  // error text while the calling test runs on. Devices are added before this call in these tests.
  void StartSimulator() {
    std::string error;
    QVERIFY2(sim_->Start(&error), error.c_str());
  }
  // Opens the main window; its first search starts when messages are pumped.
  void Open() {
    // The window is modeless here: Create() returns at once and the test drives the handlers
    // itself. The language has to be set before this point for the texts to come out in it.
    dlg_ = std::make_unique<CDeviceListDlg>();
    QVERIFY(dlg_->Create());
  }
  // Pumps until the list holds rows device rows (placeholders not counted).
  bool WaitForDeviceRows(int rows) {
    // A device row is told from a placeholder by its item data, which is null for "Searching..."
    // and "No Devices Found.". With "No Devices Found." and one device listed, n is 1 although the
    // list has two rows. More rows than asked for also end the wait, so tests that need an exact
    // number compare the column afterwards.
    return ui::PumpMessagesUntil(
        [&] {
          int n = 0;
          for (int i = 0; i < dlg_->m_deviceList.GetItemCount(); ++i) n += dlg_->m_deviceList.GetItemData(i) != nullptr;
          return n >= rows;
        },
        kWaitMs);
  }
  // An active timer shows that the search has begun. Tests wait for it before they advance the
  // clock, because advancing a clock with no timer on it would fire nothing.
  bool WaitForSearchTimer() {
    return ui::PumpMessagesUntil([&] { return hooks_->clock.ActiveTimers() > 0; }, kWaitMs);
  }

 private slots:
  // Runs before each test and each data row. The language belongs to the thread and would
  // otherwise carry over from a Polish row to the next test.
  void init() {
    ui::SetThreadLanguage(ui::LANG_ENGLISH_US);
    hooks_ = std::make_unique<finder_test::Hooks>();
    sim_ = std::make_unique<devsim::Simulator>();
  }
  // The window goes first, while the simulator and hooks it works with still exist, and the hooks
  // go last. The window is checked for null because a test can fail before Open().
  void cleanup() {
    if (dlg_) dlg_->DestroyWindow();
    dlg_.reset();
    sim_->Stop();
    sim_.reset();
    hooks_.reset();
  }

  // Texts, columns and the empty panel of a freshly opened window.
  void opensWithTexts_data() {
    // The column type must be exactly the type named in QFETCH, here uint16_t; QtTest does not
    // convert between integer types.
    QTest::addColumn<uint16_t>("language");
    QTest::addColumn<QStringList>("texts");  // 1032 1031 1000 1001 1004 1003 1002 1033 2, then the headings
    // clang-format off
    QTest::newRow("en") << ui::LANG_ENGLISH_US
                        << QStringList{"Devices list", "Tasks", "&Open Web Interface", "&Configure IP Settings",
                                       "&Device Info", "Re&boot Device", "Refresh &List", "IP Setting View",
                                       "Clos&e", "IP Address", "MAC Address", "Host Name", "Product"};
    QTest::newRow("pl") << ui::LANG_POLISH
                        << QStringList{"Lista urządzeń", "Zadania", "&Otwórz Interfejs WWW",
                                       "&Konfiguracja Ustawień IP", "&Informacje o Urządzeniu",
                                       "Re&start Urządzenia", "Odśwież &Listę", "Widok Ustawień IP", "&Zakończ",
                                       "Adres IP", "Adres MAC", "Nazwa HOST'a", "Produkt"};
    // clang-format on
  }
  void opensWithTexts() {
    QFETCH(uint16_t, language);
    QFETCH(QStringList, texts);
    ui::SetThreadLanguage(language);
    StartSimulator();
    Open();
    // Control texts and column headings go into one list, so the order of the ids below and of the
    // columns must match the order in the data rows: nine control texts, then four headings.
    QStringList shown;
    for (int id : {1032, 1031, 1000, 1001, 1004, 1003, 1002, 1033, 2}) shown << dlg_->GetDlgItemText(id);
    QList<int> widths;
    for (int c = 0; c < dlg_->m_deviceList.GetColumnCount(); ++c) {
      shown << dlg_->m_deviceList.GetColumnHeading(c);
      widths << dlg_->m_deviceList.GetColumnWidth(c);
    }
    QCOMPARE(shown, texts);
    QCOMPARE(widths, (QList<int>{95, 110, 100, 120}));
    QCOMPARE(dlg_->m_deviceList.GetExtendedStyle(), ui::LVS_EX_FULLROWSELECT);
    QCOMPARE(dlg_->GetDlgItemText(IDC_IP_VIEW), QString());
    QCOMPARE(dlg_->GetWindowText(), QStringLiteral("Scoutra"));
    // The search handle is already there although no message has been pumped since Create().
    QVERIFY(dlg_->m_searchHandle != nullptr);
  }

  // "Searching..." until the first answers; then one row per answer, row 0
  // selected; the timer no longer changes anything.
  void searchFillsList() {
    auto a = MakeKnownDevice(0);
    // Markup and an ampersand in a name sent by a device must appear literally, both in the list
    // and in the panel, and not be rendered or taken as a shortcut key.
    a.hostName = "<b>markup</b> R&D";
    sim_->AddDevice(a);
    sim_->AddDevice(MakeKnownDevice(1));
    StartSimulator();
    Open();
    // Nothing has been pumped yet, so this is the state Create() leaves: one placeholder row with
    // null item data, which WaitForDeviceRows() relies on.
    QCOMPARE(Column(dlg_->m_deviceList, 0), QStringList{"Searching..."});
    QVERIFY(dlg_->m_deviceList.GetItemData(0) == nullptr);

    QVERIFY(WaitForDeviceRows(2));
    ui::PumpMessages();
    QStringList ips = Column(dlg_->m_deviceList, 0);
    // The two devices may answer in either order, so the addresses are compared sorted and the row
    // of the first device is looked up by its address.
    ips.sort();
    QCOMPARE(ips, (QStringList{"10.1.2.3", "10.1.2.4"}));
    const int row = Column(dlg_->m_deviceList, 0).indexOf("10.1.2.3");
    QCOMPARE(dlg_->m_deviceList.GetItemText(row, 1), QStringLiteral("02:4F:4B:AB:CD:EF"));
    QCOMPARE(dlg_->m_deviceList.GetItemText(row, 2), QStringLiteral("<b>markup</b> R&D"));
    QCOMPARE(dlg_->m_deviceList.GetItemText(row, 3), QStringLiteral("ReriRerure TS 4"));
    QCOMPARE(SelectedRow(dlg_->m_deviceList), 0);
    QVERIFY(dlg_->m_deviceList.GetItemState(0, ui::LVIS_FOCUSED) != 0);
    ui::test::ClickItem(dlg_->m_deviceList, row);
    auto* panel = qobject_cast<QLabel*>(ui::qt::Widget(*dlg_->GetDlgItem(IDC_IP_VIEW)));
    QVERIFY(panel->text().contains("\nHost Name: <b>markup</b> R&D\n"));

    // Moves past the search limit after answers have come: the two rows must stay, no "No Devices
    // Found." may be added, and no timer may be left running.
    hooks_->clock.Advance(kSearchTimeoutMs);
    ui::PumpMessages();
    QCOMPARE(dlg_->m_deviceList.GetItemCount(), 2);
    QCOMPARE(hooks_->clock.ActiveTimers(), size_t(0));
  }

  // Nothing answers: "No Devices Found." exactly when the 60 s timer fires;
  // an answer that comes later goes below it, and row 0 is selected.
  void timerThenLateAnswer() {
    auto late = MakeKnownDevice(0);
    // The delay runs in real time while the 60 s run on the hooks' clock, so the search limit can
    // be reached before this answer arrives.
    late.replyDelay = std::chrono::milliseconds(700);
    sim_->AddDevice(late);
    StartSimulator();
    Open();
    QVERIFY(WaitForSearchTimer());
    // Stops at 59999 ms, where "Searching..." must still stand; the single millisecond added next
    // reaches 60000 and fires the timer.
    hooks_->clock.Advance(kSearchTimeoutMs - 1);
    ui::PumpMessages();
    QCOMPARE(Column(dlg_->m_deviceList, 0), QStringList{"Searching..."});
    hooks_->clock.Advance(1);
    ui::PumpMessages();
    QCOMPARE(Column(dlg_->m_deviceList, 0), QStringList{"No Devices Found."});

    // One device row is enough here, since the placeholder above it does not count. The selected
    // row 0 is therefore the placeholder and not the device.
    QVERIFY(WaitForDeviceRows(1));
    QCOMPARE(Column(dlg_->m_deviceList, 0), (QStringList{"No Devices Found.", "10.1.2.3"}));
    QCOMPARE(SelectedRow(dlg_->m_deviceList), 0);
  }

  // The timer message is handled the same whatever its id.
  void timerWithAnyId() {
    StartSimulator();
    Open();
    QVERIFY(WaitForSearchTimer());
    // Calls the handler directly. The running search timer must be stopped as well, so the number
    // of active timers drops to 0 even though its id was not passed.
    dlg_->OnTimer(42);
    QCOMPARE(Column(dlg_->m_deviceList, 0), QStringList{"No Devices Found."});
    QCOMPARE(hooks_->clock.ActiveTimers(), size_t(0));
  }

  // A notification that finds the queue empty while only "Searching..." is
  // listed shows "No Devices Found." at once.
  void passWithEmptyQueue() {
    StartSimulator();
    Open();
    QVERIFY(WaitForSearchTimer());
    // SendMessage runs the handler before it returns, so the list can be checked without pumping.
    dlg_->SendMessage(CDeviceListDlg::WM_SEARCH_RESULTS);
    QCOMPARE(Column(dlg_->m_deviceList, 0), QStringList{"No Devices Found."});
  }

  // Every answer is a row: a device whose answer arrives twice is listed
  // twice; every pass selects and focuses row 0 again.
  void duplicatesAndEveryPassSelectsRowZero() {
    auto twice = MakeKnownDevice(0);
    // One duplicate means two answers in all, hence two rows with the same MAC address. Each row
    // must hold its own device object, which the pointer comparison below checks.
    twice.duplicateReplies = 1;
    auto later = MakeKnownDevice(1);
    later.replyDelay = std::chrono::milliseconds(700);
    sim_->AddDevice(twice);
    sim_->AddDevice(later);
    StartSimulator();
    Open();
    QVERIFY(WaitForDeviceRows(2));
    QCOMPARE(Column(dlg_->m_deviceList, 1), (QStringList{"02:4F:4B:AB:CD:EF", "02:4F:4B:AB:CD:EF"}));
    QVERIFY(dlg_->m_deviceList.GetItemData(0) != dlg_->m_deviceList.GetItemData(1));

    // Moves the selection off row 0 first; otherwise the pass for the delayed third answer could
    // not be seen to move it back.
    ui::test::ClickItem(dlg_->m_deviceList, 1);
    QCOMPARE(SelectedRow(dlg_->m_deviceList), 1);
    QVERIFY(WaitForDeviceRows(3));
    QCOMPARE(Column(dlg_->m_deviceList, 0), (QStringList{"10.1.2.3", "10.1.2.3", "10.1.2.4"}));
    QCOMPARE(SelectedRow(dlg_->m_deviceList), 0);
    QVERIFY(dlg_->m_deviceList.GetItemState(0, ui::LVIS_FOCUSED) != 0);
  }

  // The list takes at most m_maxDeviceRows device rows (kMaxListRows in the
  // program; 3 here, of six devices, one of which answers three times):
  // then one last row, text 10091, without a record; the answers past it
  // are taken and dropped; a refresh starts an empty list again.
  void aFullListEndsInOneRowThatSaysSo_data() {
    QTest::addColumn<uint16_t>("language");
    QTest::addColumn<QString>("full");
    QTest::newRow("en") << ui::LANG_ENGLISH_US << QStringLiteral("List full.");
    QTest::newRow("pl") << ui::LANG_POLISH << QStringLiteral("Lista pełna.");
  }
  void aFullListEndsInOneRowThatSaysSo() {
    QFETCH(uint16_t, language);
    QFETCH(QString, full);
    ui::SetThreadLanguage(language);
    for (uint8_t i = 0; i < 6; ++i) {
      auto device = MakeKnownDevice(i);
      if (i == 0) device.duplicateReplies = 2;
      sim_->AddDevice(device);
    }
    StartSimulator();
    Open();
    dlg_->m_maxDeviceRows = 3;
    for (int round = 0; round < 2; ++round) {
      QVERIFY(ui::PumpMessagesUntil([&] { return dlg_->m_deviceList.GetItemCount() == 4; }, kWaitMs));
      ui::PumpMessagesUntil([] { return false; }, 300);  // late answers, if any
      const ui::CListCtrl& list = dlg_->m_deviceList;
      QCOMPARE(list.GetItemCount(), 4);
      for (int row = 0; row < 3; ++row) QVERIFY(list.GetItemData(row) != nullptr);
      QCOMPARE(list.GetItemText(3, 0), full);
      QVERIFY(list.GetItemData(3) == nullptr);
      QCOMPARE(ADDPGetSearchResultCount(dlg_->m_searchHandle), 0);
      QCOMPARE(SelectedRow(list), 0);
      dlg_->OnRefresh();
    }
  }

  // A click on a device row fills the panel with text 10018; a refresh
  // leaves it until the next click.
  void panelForClickedDevice_data() {
    QTest::addColumn<uint16_t>("language");
    QTest::addColumn<QString>("panel");
    // The panel writes the MAC address in lower case, while the list column shows the same address
    // in upper case.
    QTest::newRow("en") << ui::LANG_ENGLISH_US
                        << "Version: 256\nInterface Address: 127.0.0.1\nVendor ID: 1145133647\nMAC Address: "
                           "02:4f:4b:ab:cd:ef\nIP Address: 10.1.2.3\nSubnet Mask: 255.255.255.0\nGateway Address: "
                           "10.1.2.254\n\nDNS Address: 10.1.2.53\nDHCP Mode: Enabled\nHost Name: serwer-łódź\nDomain: "
                           "example.lan\nRadaZadu Port: 771\nProduct Name: ReriRerure TS 4\nPort Count: "
                           "4\nAdvisory: 7\n";
    // The leading spaces belong to the expected text, and the DHCP value remains the English
    // "Enabled" in the Polish panel.
    QTest::newRow("pl") << ui::LANG_POLISH
                        << "Wersja: 256\n Adres Interfejsu: 127.0.0.1\n  Vendor ID: 1145133647\n Adres MAC: "
                           "02:4f:4b:ab:cd:ef\n Adres IP: 10.1.2.3\n Maska Podsieci: 255.255.255.0\n Brama Domyślna: "
                           "10.1.2.254\n  Adres DNS: 10.1.2.53\n Tryb DHCP: Enabled\n Nazwa HOST'a: serwer-łódź\n "
                           "Domena: example.lan\n RadaZadu Port: 771\n Nazwa Produktu: ReriRerure TS 4\n Liczba "
                           "Portów: 4\n Porada: 7\n";
  }
  void panelForClickedDevice() {
    QFETCH(uint16_t, language);
    QFETCH(QString, panel);
    ui::SetThreadLanguage(language);
    sim_->AddDevice(MakeKnownDevice(0));
    StartSimulator();
    Open();
    QVERIFY(WaitForDeviceRows(1));
    ui::test::ClickItem(dlg_->m_deviceList, 0);
    // Follows the text through its stages: the dialog's member, the control, and the Qt label that
    // draws it. The label must be plain text so that names from devices are not read as markup.
    QCOMPARE(dlg_->m_ipViewText, panel);
    QCOMPARE(dlg_->GetDlgItemText(IDC_IP_VIEW), panel);
    auto* label = qobject_cast<QLabel*>(ui::qt::Widget(*dlg_->GetDlgItem(IDC_IP_VIEW)));
    QVERIFY(label != nullptr);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), panel);

    // The refresh puts the list back to its single placeholder row at once, before any answer is
    // pumped. The panel is compared both then and after the new device row has arrived.
    dlg_->OnRefresh();
    QCOMPARE(Column(dlg_->m_deviceList, 0).size(), 1);
    QCOMPARE(dlg_->GetDlgItemText(IDC_IP_VIEW), panel);
    QVERIFY(WaitForDeviceRows(1));
    QCOMPARE(dlg_->GetDlgItemText(IDC_IP_VIEW), panel);
  }

  // Clicks and tasks without a device row selected show text 10017 and do
  // nothing else.
  void noDeviceSelected_data() {
    QTest::addColumn<uint16_t>("language");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("timerFirst");  // placeholder "No Devices Found." instead of "Searching..."
    // Six actions with two placeholders each give twelve rows; the Polish row below makes
    // thirteen.
    for (const char* action : {"click row", "click empty", "web", "ip", "reboot", "info"}) {
      QTest::newRow(qPrintable(QString("%1, searching").arg(action))) << ui::LANG_ENGLISH_US << action << false;
      QTest::newRow(qPrintable(QString("%1, none found").arg(action))) << ui::LANG_ENGLISH_US << action << true;
    }
    QTest::newRow("click row, pl") << ui::LANG_POLISH << "click row" << false;
  }
  void noDeviceSelected() {
    QFETCH(uint16_t, language);
    QFETCH(QString, action);
    QFETCH(bool, timerFirst);
    ui::SetThreadLanguage(language);
    StartSimulator();
    Open();
    QVERIFY(WaitForSearchTimer());
    if (timerFirst) {
      hooks_->clock.Advance(kSearchTimeoutMs);
      ui::PumpMessages();
    }
    // Selects a row that has no device, then empties the panel. UpdateData(false) carries the
    // emptied member to the control, so the message found later can only come from the action
    // under test.
    ui::test::ClickItem(dlg_->m_deviceList, 0);  // the placeholder row
    dlg_->m_ipViewText.Empty();
    dlg_->UpdateData(false);
    int modals = 0;
    // Counts dialogs that should not open and ends each at once, so that a wrongly opened one
    // fails the count instead of blocking the test.
    ui::SetModalHook([&](ui::CDialog& d) {
      ++modals;
      d.EndDialog(ui::IDCANCEL);
    });

    if (action == "click row")
      ui::test::ClickItem(dlg_->m_deviceList, 0);
    else if (action == "click empty")
      ui::test::ClickItem(dlg_->m_deviceList, -1);
    else if (action == "web")
      dlg_->OnOpenWebInterface();
    else if (action == "ip")
      dlg_->OnConfigureIp();
    else if (action == "reboot")
      dlg_->OnRebootDevice();
    else if (action == "info")
      dlg_->OnDeviceInfo();

    const QString expected = language == ui::LANG_POLISH ? QStringLiteral("Nie Wybranożadnego Urządzenia !!!")
                                                         : QStringLiteral("No Device Selected !!!");
    QCOMPARE(dlg_->GetDlgItemText(IDC_IP_VIEW), expected);
    QVERIFY(dlg_->GetSelectedDevice() == nullptr);
    QCOMPARE(modals, 0);
    QVERIFY(hooks_->openedUrls.isEmpty());
    // An empty sleep list shows that the 5 s pause between the two refreshes was not entered.
    QVERIFY(hooks_->clock.Sleeps().empty());
  }

  // A click in empty space after a device row was selected.
  void clickEmptyAfterDevice() {
    sim_->AddDevice(MakeKnownDevice(0));
    StartSimulator();
    Open();
    QVERIFY(WaitForDeviceRows(1));
    ui::test::ClickItem(dlg_->m_deviceList, 0);
    QVERIFY(dlg_->GetSelectedDevice() != nullptr);
    ui::test::ClickItem(dlg_->m_deviceList, -1);
    QCOMPARE(dlg_->GetDlgItemText(IDC_IP_VIEW), QStringLiteral("No Device Selected !!!"));
  }

  void opensWebInterface() {
    sim_->AddDevice(MakeKnownDevice(0));
    StartSimulator();
    Open();
    QVERIFY(WaitForDeviceRows(1));
    // No click is needed, because the pass that listed the device also selected row 0.
    dlg_->OnOpenWebInterface();
    QCOMPARE(hooks_->openedUrls, QStringList{"http://10.1.2.3"});
  }

  // After the IP settings and reboot dialogs, whatever their result: wait
  // cursor, refresh, 5 s pause, refresh again. The information dialog is
  // followed by nothing.
  void refreshesAfterTaskDialogs_data() {
    QTest::addColumn<QString>("task");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("refreshes");
    QTest::newRow("ip cancelled") << "ip" << int(ui::IDCANCEL) << true;
    QTest::newRow("ip ok") << "ip" << int(ui::IDOK) << true;
    QTest::newRow("reboot closed") << "reboot" << int(ui::IDOK) << true;
    QTest::newRow("reboot cancelled") << "reboot" << int(ui::IDCANCEL) << true;
    QTest::newRow("info") << "info" << int(ui::IDOK) << false;
  }
  void refreshesAfterTaskDialogs() {
    QFETCH(QString, task);
    QFETCH(int, result);
    QFETCH(bool, refreshes);
    sim_->AddDevice(MakeKnownDevice(0));
    StartSimulator();
    Open();
    QVERIFY(WaitForDeviceRows(1));
    // Kept only to compare addresses. The refreshes rebuild the list, so it must not be
    // dereferenced after the task has run.
    ADDPDeviceInfo* selected = dlg_->GetSelectedDevice();
    QVERIFY(selected != nullptr);

    QString opened;
    const ADDPDeviceInfo* given = nullptr;
    ui::CWnd* parent = nullptr;
    // The dialog exists only while the task handler runs, so its type, device and parent are noted
    // here, before it is ended with the result from the data row.
    ui::SetModalHook([&](ui::CDialog& d) {
      parent = d.GetParent();
      if (auto* ip = dynamic_cast<CIpSettingsDlg*>(&d))
        opened = "ip", given = ip->m_device;
      else if (auto* rb = dynamic_cast<CRebootDlg*>(&d))
        opened = "reboot", given = rb->m_device;
      else if (auto* in = dynamic_cast<CDeviceInfoDlg*>(&d))
        opened = "info", given = in->m_device;
      d.EndDialog(result);
    });
    QStringList duringPause;
    bool cursorDuringPause = false;
    // Runs inside the pause, between the two refreshes, and so sees what the first one left
    // behind.
    hooks_->clock.onSleep = [&](uint32_t) {
      duringPause = Column(dlg_->m_deviceList, 0);
      cursorDuringPause = ui::IsWaitCursorShown();
      // Whatever is listed now must be gone after the second refresh.
      dlg_->m_deviceList.InsertItem(1, "marker");
    };

    if (task == "ip")
      dlg_->OnConfigureIp();
    else if (task == "reboot")
      dlg_->OnRebootDevice();
    else
      dlg_->OnDeviceInfo();

    QCOMPARE(opened, task);
    QVERIFY(given == selected);
    QVERIFY(parent == dlg_.get());
    QVERIFY(!ui::IsWaitCursorShown());
    if (refreshes) {
      QCOMPARE(hooks_->clock.Sleeps(), std::vector<uint32_t>{5000});
      QCOMPARE(duringPause, QStringList{"Searching..."});
      QVERIFY(cursorDuringPause);
      // The marker row inserted during the pause is gone, which proves the second refresh: with
      // only the first, the column would read "Searching...", "marker".
      QCOMPARE(Column(dlg_->m_deviceList, 0), QStringList{"Searching..."});
      QVERIFY(WaitForDeviceRows(1));
      QCOMPARE(Column(dlg_->m_deviceList, 0), QStringList{"10.1.2.3"});
    } else {
      QVERIFY(hooks_->clock.Sleeps().empty());
      QCOMPARE(Column(dlg_->m_deviceList, 0), QStringList{"10.1.2.3"});
    }
  }

  // In the bench a user switches a device from DHCP to a fixed address and
  // back, and sees the new values after the refreshes.
  void switchDeviceAddressAndBack() {
    sim_->AddDevice(MakeKnownDevice(0));
    StartSimulator();
    Open();
    QVERIFY(WaitForDeviceRows(1));

    // The hook plays the user. It ends the dialog through OnOK() and not EndDialog(), so the
    // settings really go to the simulated device.
    ui::SetModalHook([](ui::CDialog& d) {
      auto& ip = dynamic_cast<CIpSettingsDlg&>(d);
      QCOMPARE(ip.m_manualMode, 0);
      // Manual mode is chosen through the button, as a user would, before the three addresses are
      // filled in.
      ui::test::Click(ip.m_manualButton);
      ip.m_ipAddressField.SetAddress(10, 9, 8, 7);
      ip.m_subnetMaskField.SetAddress(255, 255, 0, 0);
      ip.m_gatewayField.SetAddress(10, 9, 0, 1);
      ip.OnOK();
    });
    dlg_->OnConfigureIp();
    // OnConfigureIp() returns after its second refresh, when the list is back to the placeholder,
    // so this waits for a row with the device's new values.
    QVERIFY(WaitForDeviceRows(1));
    ui::test::ClickItem(dlg_->m_deviceList, 0);
    QCOMPARE(dlg_->m_deviceList.GetItemText(0, 0), QStringLiteral("10.9.8.7"));
    QVERIFY(dlg_->m_ipViewText.Contains("Subnet Mask: 255.255.0.0\nGateway Address: 10.9.0.1\n"));
    QVERIFY(dlg_->m_ipViewText.Contains("DHCP Mode: Disabled\n"));
    QVERIFY(hooks_->messageBoxes.isEmpty());

    ui::SetModalHook([](ui::CDialog& d) {
      auto& ip = dynamic_cast<CIpSettingsDlg&>(d);
      // Manual mode is now preset, so the dialog was filled from the device as found again and not
      // from its state before the change.
      QCOMPARE(ip.m_manualMode, 1);
      ui::test::Click(ip.m_dhcpButton);
      ip.OnOK();
    });
    dlg_->OnConfigureIp();
    QVERIFY(WaitForDeviceRows(1));
    ui::test::ClickItem(dlg_->m_deviceList, 0);
    QVERIFY(dlg_->m_ipViewText.Contains("DHCP Mode: Enabled\n"));

    // Each apply rebooted the device once; now the reboot dialog.
    QCOMPARE(finder_test::CountRequests(*sim_, 5, MacOf(0)), size_t(2));
    ui::SetModalHook([](ui::CDialog& d) { dynamic_cast<CRebootDlg&>(d).OnRebootClicked(); });
    dlg_->OnRebootDevice();
    // The count covers the simulator's whole life: two from the applies, plus one from the reboot
    // dialog, gives 3.
    QCOMPARE(finder_test::CountRequests(*sim_, 5, MacOf(0)), size_t(3));
    QVERIFY(hooks_->messageBoxes.isEmpty());
  }
};

FINDER_TEST_MAIN(FinderMainTest, true)
#include "finder_main_test.moc"
#include "ui_test.h"
