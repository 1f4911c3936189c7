/*
 * Prepares what the Qt Test programs run on: resources, fixed device values and hooks that record
 * what the user interface would show. RunTests deals with the network first, then creates the
 * application, sets the program name, loads the resources and hands over to QTest::qExec.
 * MakeKnownRecord and MakeKnownDevice(0) carry the same values, so a test can compare a simulated
 * device with the record; change a value in both or such comparisons fail. Hooks replaces
 * process-wide state, so its objects must not overlap.
 */
#include "finder_bench.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <QApplication>
#include <QDir>
#include <QtTest>

#include <cstdio>
#include <cstring>

#include "netguard.h"
#include "ui_test.h"

namespace finder_test {

void LoadFinderResources() {
  ui::ResourceModule& module = ui::ResourceModule::Current();
  module.Clear();
  const QDir dir(QStringLiteral(FINDER_RESOURCE_DIR));
  // QDir::Name gives the scripts a fixed loading order, whatever order the file system lists them
  // in. A script that does not load ends the program through qFatal.
  for (const QString& name : dir.entryList({QStringLiteral("*.rc")}, QDir::Files, QDir::Name)) {
    ui::CString error;
    if (!module.LoadScript(ui::FromQString(dir.filePath(name)), &error))
      qFatal("cannot load %s: %s", qPrintable(name), error.GetString());
  }
}

namespace {

uint32_t Ip(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

}  // namespace

ADDPDeviceInfo MakeKnownRecord() {
  ADDPDeviceInfo r{};
  r.size = ADDP_DEVICE_INFO_SIZE;
  r.version = ADDP_DEVICE_INFO_VERSION;
  r.interfaceAddress = Ip("127.0.0.1");
  r.vendorId = ADDP_MAGIC_DAZO;
  r.presentFields = 0x7fff;
  const uint8_t mac[6] = {0x02, 0x4f, 0x4b, 0xab, 0xcd, 0xef};
  std::memcpy(r.macAddress, mac, 6);
  r.ipAddress = Ip("10.1.2.3");
  r.subnetMask = Ip("255.255.255.0");
  r.gatewayAddress = Ip("10.1.2.254");
  r.dnsAddress = Ip("10.1.2.53");
  r.dhcpEnabled = 1;
  r.radaZaduPort = 771;
  // The literal is split before the "d" because a hex escape takes in every hex digit that follows
  // it: "\xb3d" would be read as one character.
  std::strcpy(r.hostName,
              "serwer-\xc5\x82\xc3\xb3"
              "d\xc5\xba");  // "serwer-łódź"
  std::strcpy(r.domain, "example.lan");
  r.hardwareType = 18;
  r.hardwareRevision = 3;
  std::strcpy(r.firmwareRevision, "OKU-FW-3.1");
  std::strcpy(r.productName, "ReriRerure TS 4");
  r.portCount = 4;
  r.advisory = 7;
  r.extensionSize = ADDP_EXTENSION_SIZE;
  return r;
}

#ifdef FINDER_TESTS_WITH_DEVSIM
devsim::Mac MacOf(uint8_t index) { return {0x02, 0x4f, 0x4b, 0xab, 0xcd, static_cast<uint8_t>(0xef + index)}; }

devsim::DeviceConfig MakeKnownDevice(uint8_t index) {
  devsim::DeviceConfig d;
  d.mac = MacOf(index);
  // Ip() returns network byte order, so on a little-endian host the top byte is the last octet:
  // index 1 gives 10.1.2.4.
  d.ipAddress = Ip("10.1.2.3") + (static_cast<uint32_t>(index) << 24);
  d.subnetMask = Ip("255.255.255.0");
  d.gatewayAddress = Ip("10.1.2.254");
  d.dnsAddress = Ip("10.1.2.53");
  d.dhcpEnabled = 1;
  d.hostName = index == 0 ? std::string(
                                "serwer-\xc5\x82\xc3\xb3"
                                "d\xc5\xba")
                          : "host-" + std::to_string(index);
  d.domain = "example.lan";
  d.hardwareType = 18;
  d.hardwareRevision = 3;
  d.firmwareRevision = "OKU-FW-3.1";
  d.productName = "ReriRerure TS 4";
  d.radaZaduPort = 771;
  d.portCount = 4;
  d.advisory = 7;
  d.password = devsim::kFactoryPassword;
  d.rebootSilence = std::chrono::milliseconds(0);
  return d;
}

size_t CountRequests(const devsim::Simulator& sim, uint16_t operation, const devsim::Mac& mac) {
  size_t n = 0;
  for (const devsim::ReceivedRequest& r : sim.Requests())
    if (r.operation == operation && r.target == mac) ++n;
  return n;
}
#endif

// The lambdas keep a pointer to this object, which therefore has to stay where it is until the
// destructor takes them out again.
Hooks::Hooks() {
  ui::SetClock(&clock);
  ui::SetMessageBoxHook([this](const ui::CString& text, const ui::CString& caption) {
    messageBoxes << ui::ToQString(text);
    captions << ui::ToQString(caption);
    return ui::IDOK;
  });
  ui::SetOpenUrlHook([this](const ui::CString& url) {
    openedUrls << ui::ToQString(url);
    return true;
  });
}

Hooks::~Hooks() {
  ui::SetModalHook(nullptr);
  ui::SetMessageBoxHook(nullptr);
  ui::SetOpenUrlHook(nullptr);
  // Queued messages are run before the clock is taken away; clock is a member and ceases to exist
  // once this destructor is done.
  ui::PumpMessages();
  ui::SetClock(nullptr);
}

QStringList Column(const ui::CListCtrl& list, int column) {
  QStringList texts;
  for (int i = 0; i < list.GetItemCount(); ++i) texts << ui::ToQString(list.GetItemText(i, column));
  return texts;
}

int RunTests(QObject& test, int argc, char** argv, bool needsNetwork) {
  if (needsNetwork) {
    if (!CheckIsolatedNetworkForTests(argv[0])) return 1;
    std::string why;
    if (!EnterPrivateNetwork(&why))
      std::fprintf(stderr, "%s: staying in the bench's namespace (%s)\n", argv[0], why.c_str());
  }
  QApplication app(argc, argv);
  ui::SetProgramName("Scoutra");
  LoadFinderResources();
  return QTest::qExec(&test, argc, argv);
}

}  // namespace finder_test
