// The apply sequence of the IP settings dialog and the reboot sequence,
// against a simulated device, on the replaceable clock: which commands go
// out, the pauses, the error box, the status line, and the wait for the
// device to answer again.
#include <QtTest>

#include <cstring>
#include <memory>

#include "DialogSupport.h"
#include "IpSettingsDlg.h"
#include "RebootDlg.h"
#include "finder_bench.h"
#include "resource.h"

using namespace finder;
using finder_test::CountRequests;
using finder_test::MacOf;
using finder_test::MakeKnownDevice;
using finder_test::MakeKnownRecord;

namespace {

constexpr uint16_t kDiscovery = 1, kSetNetwork = 3, kReboot = 5, kSetDhcp = 7;

const QString kRefused =
    "An Error occured while configuring the device.\r\nError Number: 1\r\nError Message: Invalid password\r\n";
const QString kTimedOutAdvice =
    "An Error occured while configuring the device.\r\nError Number: -2\r\nError Message: Operation timed "
    "out\r\n\nTo solve this problem turn OFF the power and then turn ON the power.\nThen continue with the "
    "configuration.";

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return ui::FieldToNetworkAddress((uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | d);
}

}  // namespace

class FinderCommandsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<finder_test::Hooks> hooks_;
  std::unique_ptr<devsim::Simulator> sim_;
  ADDPDeviceInfo record_{};
  const devsim::Mac mac_ = MacOf(0);

  void StartSimulator(const devsim::DeviceConfig& device) {
    sim_->AddDevice(device);
    std::string error;
    QVERIFY2(sim_->Start(&error), error.c_str());
  }
  // From the n-th pause of the sequence on (1-based), the device answers
  // discovery only on request answerOn of the wait (0: never): its other
  // answers are spoilt, which ends each request at once.
  void AnswerOnlyOnRequest(int firstWaitPause, int answerOn) {
    auto count = std::make_shared<int>(0);
    hooks_->clock.onSleep = [this, count, firstWaitPause, answerOn](uint32_t) {
      const int pause = ++*count;
      if (pause < firstWaitPause) return;
      const int request = pause - firstWaitPause + 1;
      const bool answer = answerOn != 0 && request == answerOn;
      sim_->UpdateDevice(mac_, [answer](devsim::DeviceConfig& d) {
        d.malformed = answer ? devsim::Malformed::None : devsim::Malformed::WrongMagic;
      });
    };
  }
  size_t DiscoveryRequests() const { return CountRequests(*sim_, kDiscovery, mac_); }

 private slots:
  void init() {
    ui::SetThreadLanguage(ui::LANG_ENGLISH_US);
    hooks_ = std::make_unique<finder_test::Hooks>();
    sim_ = std::make_unique<devsim::Simulator>();
    record_ = MakeKnownRecord();
  }
  void cleanup() {
    sim_->Stop();
    sim_.reset();
    hooks_.reset();
  }

  // The apply sequence in both modes, with a device that accepts, refuses
  // (a wrong password typed), or applies commands without confirming them.
  void applySequence_data() {
    QTest::addColumn<int>("mode");        // 0 DHCP, 1 manual
    QTest::addColumn<QString>("device");  // ok, refuse, silent
    QTest::addColumn<int>("setOperation");
    QTest::addColumn<int>("reboots");
    QTest::addColumn<std::vector<uint32_t>>("sleeps");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("status");
    using V = std::vector<uint32_t>;
    QTest::newRow("dhcp ok") << 0 << "ok" << int(kSetDhcp) << 1 << V{5000, 5000} << ""
                             << "Status : Ready";
    QTest::newRow("manual ok") << 1 << "ok" << int(kSetNetwork) << 1 << V{5000, 5000} << ""
                               << "Status : Ready";
    // A refused set command: the error box (after the pause in DHCP mode, at
    // once in manual mode), no reboot.
    QTest::newRow("dhcp refused") << 0 << "refuse" << int(kSetDhcp) << 0 << V{5000} << kRefused << "";
    QTest::newRow("manual refused") << 1 << "refuse" << int(kSetNetwork) << 0 << V{} << kRefused << "";
    // Unconfirmed commands: a set command's -2 counts as success; the
    // reboot's -2 too in DHCP mode, as a failure with advice in manual mode.
    QTest::newRow("dhcp unconfirmed") << 0 << "silent" << int(kSetDhcp) << 1 << V{5000, 5000} << ""
                                      << "Status : Ready";
    QTest::newRow("manual unconfirmed") << 1 << "silent" << int(kSetNetwork) << 1 << V{5000} << kTimedOutAdvice << "";
  }
  void applySequence() {
    QFETCH(int, mode);
    QFETCH(QString, device);
    QFETCH(int, setOperation);
    QFETCH(int, reboots);
    QFETCH(std::vector<uint32_t>, sleeps);
    QFETCH(QString, box);
    QFETCH(QString, status);
    auto config = MakeKnownDevice(0);
    config.noCommandReply = device == "silent";
    StartSimulator(config);
    record_.dhcpEnabled = mode == 0 ? 1 : 0;

    CIpSettingsDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    if (device == "refuse") dialog.SetDlgItemText(IDC_IP_PASSWORD, "wrong");
    dialog.OnOK();

    QCOMPARE(dialog.GetResult(), intptr_t(ui::IDOK));
    QCOMPARE(CountRequests(*sim_, uint16_t(setOperation), mac_), size_t(1));
    QCOMPARE(CountRequests(*sim_, uint16_t(mode == 0 ? kSetNetwork : kSetDhcp), mac_), size_t(0));
    QCOMPARE(CountRequests(*sim_, kReboot, mac_), size_t(reboots));
    QCOMPARE(hooks_->clock.Sleeps(), sleeps);
    QCOMPARE(hooks_->messageBoxes, box.isEmpty() ? QStringList{} : QStringList{box});
    QCOMPARE(dialog.m_statusText, status);
    QVERIFY(!ui::IsWaitCursorShown());
    if (device != "refuse") {
      const auto after = sim_->Device(mac_);
      QVERIFY(after.has_value());
      QCOMPARE(int(after->dhcpEnabled.value_or(255)), mode == 0 ? 1 : 0);
    }
  }

  // Manual mode sends the fields as they stand; an empty field is 0.0.0.0.
  void manualSendsFields_data() {
    QTest::addColumn<uint32_t>("ip");
    QTest::addColumn<uint32_t>("mask");
    QTest::addColumn<bool>("gatewayEmpty");
    QTest::newRow("all set") << Ip(10, 9, 8, 7) << Ip(255, 255, 0, 0) << false;
    QTest::newRow("empty gateway") << Ip(192, 168, 1, 20) << Ip(255, 255, 255, 0) << true;
  }
  void manualSendsFields() {
    QFETCH(uint32_t, ip);
    QFETCH(uint32_t, mask);
    QFETCH(bool, gatewayEmpty);
    StartSimulator(MakeKnownDevice(0));
    record_.dhcpEnabled = 0;
    CIpSettingsDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    dialog.m_ipAddressField.SetAddress(ui::NetworkToFieldAddress(ip));
    dialog.m_subnetMaskField.SetAddress(ui::NetworkToFieldAddress(mask));
    if (gatewayEmpty) dialog.m_gatewayField.ClearAddress();
    dialog.OnOK();

    const auto after = sim_->Device(mac_);
    QVERIFY(after.has_value());
    QCOMPARE(after->ipAddress.value_or(1), ip);
    QCOMPARE(after->subnetMask.value_or(1), mask);
    QCOMPARE(after->gatewayAddress.value_or(1), gatewayEmpty ? 0u : record_.gatewayAddress);
    QCOMPARE(int(after->dhcpEnabled.value_or(255)), 0);
  }

  // DHCP mode does not read the address fields: only the DHCP command goes
  // out, whatever they hold.
  void dhcpIgnoresFields() {
    auto config = MakeKnownDevice(0);
    config.dhcpEnabled = 0;
    StartSimulator(config);
    CIpSettingsDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    QCOMPARE(dialog.m_manualMode, 0);
    dialog.m_ipAddressField.SetAddress(1, 2, 3, 4);
    dialog.OnOK();
    QCOMPARE(CountRequests(*sim_, kSetNetwork, mac_), size_t(0));
    const auto after = sim_->Device(mac_);
    QCOMPARE(int(after->dhcpEnabled.value_or(255)), 1);
    QCOMPARE(after->ipAddress.value_or(0), record_.ipAddress);
  }

  // Cancel and Close send nothing.
  void cancelSendsNothing() {
    StartSimulator(MakeKnownDevice(0));
    {
      CIpSettingsDlg dialog;
      dialog.m_device = &record_;
      QVERIFY(dialog.Create());
      ui::test::Click(dialog.m_cancelButton);
      ui::PumpMessages();
      QCOMPARE(dialog.GetResult(), intptr_t(ui::IDCANCEL));
    }
    {
      CRebootDlg dialog;
      dialog.m_device = &record_;
      QVERIFY(dialog.Create());
      ui::test::Click(dialog.m_closeButton);
      ui::PumpMessages();
      QCOMPARE(dialog.GetResult(), intptr_t(ui::IDOK));
    }
    QTest::qWait(300);
    QCOMPARE(sim_->Requests().size(), size_t(0));
    QVERIFY(hooks_->clock.Sleeps().empty());
  }

  // The reboot sequence: the command, 5000 ms, then up to 61 discovery
  // requests 1000 ms apart; an answer to the 61st still counts and the
  // dialog closes 5000 ms later; no answer: "Status : Time out" and the
  // dialog stays open. A refused reboot shows the device's own code and
  // text, whatever the wait that follows it found; an unconfirmed one (-2)
  // counts as success.
  void rebootSequence_data() {
    QTest::addColumn<QString>("device");  // ok, refuse, silent
    QTest::addColumn<int>("answerOn");    // the request of the wait answered; 0: none
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("box");
    const QString refused =
        "An Error occured while configuring the device.\r\nError Number: 7\r\nError Message: Wrong root password\r\n";
    QTest::newRow("answers at once") << "ok" << 1 << "Status : Ready" << true << "";
    QTest::newRow("answers on the 61st request") << "ok" << 61 << "Status : Ready" << true << "";
    QTest::newRow("never answers") << "ok" << 0 << "Status : Time out" << false << "";
    QTest::newRow("refused, device answers after") << "refuse" << 1 << "Status : Ready" << true << refused;
    QTest::newRow("refused, device silent after") << "refuse" << 0 << "Status : Time out" << false << refused;
    QTest::newRow("unconfirmed") << "silent" << 1 << "Status : Ready" << true << "";
  }
  void rebootSequence() {
    QFETCH(QString, device);
    QFETCH(int, answerOn);
    QFETCH(QString, status);
    QFETCH(bool, closed);
    QFETCH(QString, box);
    auto config = MakeKnownDevice(0);
    if (device == "refuse") {
      config.refusalErrorCode = 7;
      config.refusalMessage = "Wrong root password";
    }
    config.noCommandReply = device == "silent";
    StartSimulator(config);
    AnswerOnlyOnRequest(1, answerOn);
    CRebootDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    if (device == "refuse") dialog.SetDlgItemText(IDC_REBOOT_PASSWORD, "wrong");
    QStringList boxStatus;
    ui::SetMessageBoxHook([&](const ui::CString& text, const ui::CString&) {
      hooks_->messageBoxes << text;
      boxStatus << dialog.GetDlgItemText(IDC_STATUS);
      return ui::IDOK;
    });
    ui::test::Click(dialog.m_rebootButton);
    ui::PumpMessages();

    const int requests = answerOn == 0 ? 61 : answerOn;
    std::vector<uint32_t> sleeps{5000};
    sleeps.insert(sleeps.end(), size_t(requests - 1), 1000);
    sleeps.push_back(5000);
    QCOMPARE(hooks_->clock.Sleeps(), sleeps);
    QCOMPARE(DiscoveryRequests(), size_t(requests));
    QCOMPARE(CountRequests(*sim_, kReboot, mac_), size_t(1));
    QCOMPARE(dialog.m_statusText, status);
    QCOMPARE(dialog.GetDlgItemText(IDC_STATUS), status);
    QCOMPARE(dialog.GetResult(), intptr_t(closed ? ui::IDOK : 0));
    QCOMPARE(hooks_->messageBoxes, box.isEmpty() ? QStringList{} : QStringList{box});
    QCOMPARE(boxStatus, box.isEmpty() ? QStringList{} : QStringList{status});  // the box comes after the wait
    QVERIFY(!ui::IsWaitCursorShown());
  }

  // The same wait in the IP settings dialog, with the status line showing
  // each step.
  void ipWaitTimesOut() {
    StartSimulator(MakeKnownDevice(0));
    CIpSettingsDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    QStringList statusAtPauses;
    AnswerOnlyOnRequest(2, 0);  // pause 1 is before the reboot request
    auto spoil = hooks_->clock.onSleep;
    hooks_->clock.onSleep = [&](uint32_t ms) {
      statusAtPauses << dialog.GetDlgItemText(IDC_STATUS);
      spoil(ms);
    };
    dialog.OnOK();
    QCOMPARE(dialog.m_statusText, QStringLiteral("Status : Time out"));
    QCOMPARE(DiscoveryRequests(), size_t(61));
    QCOMPARE(statusAtPauses.size(), 62);
    QCOMPARE(statusAtPauses.first(), QString());
    QCOMPARE(statusAtPauses.mid(1), QStringList(61, "Status : Rebooting the device..."));
    QCOMPARE(dialog.GetResult(), intptr_t(ui::IDOK));
    QVERIFY(hooks_->messageBoxes.isEmpty());
  }

  // After a time-out, "Reboot" runs the whole sequence again.
  void rebootAgainAfterTimeOut() {
    StartSimulator(MakeKnownDevice(0));
    AnswerOnlyOnRequest(1, 0);
    CRebootDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    dialog.OnRebootClicked();
    QCOMPARE(dialog.m_statusText, QStringLiteral("Status : Time out"));
    hooks_->clock.onSleep = nullptr;
    sim_->UpdateDevice(mac_, [](devsim::DeviceConfig& d) { d.malformed = devsim::Malformed::None; });
    dialog.OnRebootClicked();
    QCOMPARE(CountRequests(*sim_, kReboot, mac_), size_t(2));
    QCOMPARE(dialog.m_statusText, QStringLiteral("Status : Ready"));
    QCOMPARE(dialog.GetResult(), intptr_t(ui::IDOK));
  }

  // 255 Polish letters are 510 bytes, more than a command carries: the
  // password field stops at 255 bytes (127 letters), typed or pasted, and
  // the command goes out with what the field kept.
  void passwordFieldCountsBytes_data() {
    QTest::addColumn<bool>("reboot");
    QTest::addColumn<bool>("typed");
    QTest::newRow("reboot, typed") << true << true;
    QTest::newRow("reboot, pasted") << true << false;
    QTest::newRow("IP settings, typed") << false << true;
    QTest::newRow("IP settings, pasted") << false << false;
  }
  void passwordFieldCountsBytes() {
    QFETCH(bool, reboot);
    QFETCH(bool, typed);
    const QString letters(255, QChar(0x0105));  // ą
    const QString kept(127, QChar(0x0105));
    auto config = MakeKnownDevice(0);
    config.password = kept.toStdString();
    StartSimulator(config);
    std::unique_ptr<ui::CDialog> dialog;
    if (reboot) {
      auto d = std::make_unique<CRebootDlg>();
      d->m_device = &record_;
      dialog = std::move(d);
    } else {
      auto d = std::make_unique<CIpSettingsDlg>();
      d->m_device = &record_;
      dialog = std::move(d);
    }
    QVERIFY(dialog->Create());
    const int field = reboot ? IDC_REBOOT_PASSWORD : IDC_IP_PASSWORD;
    QWidget* edit = ui::qt::ControlWidget(*dialog, field);
    QVERIFY(edit != nullptr);
    dialog->SetDlgItemText(field, "");
    if (typed) {
      for (QChar letter : letters) {  // one key press per letter, as a Polish keyboard sends them
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QCoreApplication::sendEvent(edit, &press);
      }
    } else {
      dialog->SetDlgItemText(field, ui::FromQString(letters));
    }
    QCOMPARE(dialog->GetDlgItemText(field), kept);
    if (reboot) {
      static_cast<CRebootDlg&>(*dialog).OnRebootClicked();
      QCOMPARE(CountRequests(*sim_, kReboot, mac_), size_t(1));
    } else {
      ui::test::SendCommand(*dialog, ui::IDOK);
      QCOMPARE(CountRequests(*sim_, kSetNetwork, mac_) + CountRequests(*sim_, kSetDhcp, mac_), size_t(1));
      QCOMPARE(CountRequests(*sim_, kReboot, mac_), size_t(1));
    }
    QVERIFY2(hooks_->messageBoxes.isEmpty(), qPrintable(hooks_->messageBoxes.join("|")));
  }

  // A command that fails before it could record an error of its own (here a
  // password longer than a command carries) is reported as a failure, never
  // with the success the handle recorded last.
  void localFailureIsNotShownAsSuccess() {
    ADDPHandle handle = ADDPOpen(kMagic);
    QVERIFY(handle != nullptr);
    MacAddress mac;
    std::memcpy(mac.bytes, mac_.data(), 6);
    const std::string tooLong = QString(255, QChar(0x0105)).toStdString();
    const int32_t result = ADDPRebootDevice(handle, &mac, tooLong.c_str());
    QCOMPARE(result, -1);
    const DeviceError error = CommandError(handle, result);
    ADDPClose(handle);
    QVERIFY(error.code != 0);
    QVERIFY(error.message != "Operation succeeded");
    ShowDeviceError(nullptr, error);
    QCOMPARE(hooks_->messageBoxes.size(), qsizetype(1));
    QVERIFY(!hooks_->messageBoxes[0].contains("Operation succeeded"));
    QVERIFY(!hooks_->messageBoxes[0].contains("Error Number: 0\r"));
  }

  void statusTextsPolish() {
    ui::SetThreadLanguage(ui::LANG_POLISH);
    StartSimulator(MakeKnownDevice(0));
    QStringList seen;
    CRebootDlg dialog;
    dialog.m_device = &record_;
    QVERIFY(dialog.Create());
    hooks_->clock.onSleep = [&](uint32_t) { seen << dialog.GetDlgItemText(IDC_STATUS); };
    dialog.OnRebootClicked();
    QCOMPARE(seen, (QStringList{"Status : Restart urządzenia...", "Status : Gotowy"}));
  }
};

FINDER_TEST_MAIN(FinderCommandsTest, true)
#include "finder_commands_test.moc"
#include "ui_test.h"
