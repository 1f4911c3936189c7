// Which interfaces the library uses, and what a flood of answers, a close
// from inside the search callback and failures on this side do.
//
// The program builds its own bench inside the private network namespace the
// test main gives it: veth links from this namespace (the host) to device
// namespaces held by child processes, a simulator in each, and, in a
// private mount and UTS namespace, its own /etc/hosts, /etc/resolv.conf and
// /etc/nsswitch.conf, so the host's name can be made to resolve to one card
// or to go to a name server that never answers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "addp_receive_ports.h"
#include "context.h"
#include "net_support.h"
#include "netguard.h"
#include "reply_builder.h"

namespace {

using addptest::ElapsedMs;
using addptest::Ip;
using addptest::SimpleDevice;
using addptest::TestHandle;
using addptest::ToMac;
using addptest::WaitFor;
using Clock = std::chrono::steady_clock;

// Set by main when the private host files are in place.
bool g_privateFiles = false;
std::string g_filesDir;

bool Shell(const std::string& command) {
  const std::string line = "PATH=\"$PATH:/usr/sbin:/sbin\"; " + command + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

// The host's /etc/hosts and name: the host name listed for `address`, or,
// with an empty address, not listed at all (it then goes to the name
// server, which never answers).
void SetHostName(const std::string& address) {
  const std::string name = "addp-bench-host";
  // In the bench's own UTS namespace; a failure shows as the lookup tests
  // failing, with the name in their messages.
  if (sethostname(name.data(), name.size()) != 0) std::perror("sethostname");
  std::string hosts = "127.0.0.1 localhost\n";
  if (!address.empty()) hosts += address + " " + name + "\n";
  WriteFile(g_filesDir + "/hosts", hosts);
}

// A network namespace held by a child process that only waits.
class DeviceNamespace {
 public:
  DeviceNamespace() {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const char ok = unshare(CLONE_NEWNET) == 0 ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      for (;;) pause();
    }
    close(ready[1]);
    char ok = 'n';
    if (pid_ < 0 || read(ready[0], &ok, 1) != 1 || ok != 'y') {
      Kill();
    } else {
      ok_ = Run("ip link set lo up");
    }
    close(ready[0]);
  }
  ~DeviceNamespace() { Kill(); }
  DeviceNamespace(const DeviceNamespace&) = delete;
  DeviceNamespace& operator=(const DeviceNamespace&) = delete;

  bool ok() const { return ok_; }
  pid_t pid() const { return pid_; }
  std::string path() const { return "/proc/" + std::to_string(pid_) + "/ns/net"; }
  bool Run(const std::string& command) const {
    return Shell("nsenter -t " + std::to_string(pid_) + " -n sh -c '" + command + "'");
  }

 private:
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    ok_ = false;
  }
  pid_t pid_ = -1;
  bool ok_ = false;
};

// veth links from this namespace to device namespaces: link i (from 1) is
// addp-h<i> 10.77.<i>.1/24 here and addp-d<i> 10.77.<i>.2/24 there.
class Links {
 public:
  ~Links() {
    for (int i = 1; i <= count_; ++i) Shell("ip link del addp-h" + std::to_string(i));
  }
  static uint32_t HostAddress(int i) { return Ip(10, 77, static_cast<uint8_t>(i), 1); }
  static std::string HostText(int i) { return "10.77." + std::to_string(i) + ".1"; }

  // Adds the next link, to ns. False when the system does not allow it.
  bool Add(const DeviceNamespace& ns) {
    const int i = count_ + 1;
    const std::string h = "addp-h" + std::to_string(i), d = "addp-d" + std::to_string(i);
    if (!Shell("ip link add " + h + " type veth peer name " + d + " netns " + std::to_string(ns.pid()))) return false;
    count_ = i;
    if (!Shell("ip addr add " + HostText(i) + "/24 dev " + h + " && ip link set " + h + " up")) return false;
    if (!ns.Run("ip addr add 10.77." + std::to_string(i) + ".2/24 dev " + d + " && ip link set " + d + " up"))
      return false;
    // A veth end carries traffic only once both ends are up.
    return WaitFor([&] { return Shell("ip -o link show dev " + h + " | grep -q \"state UP\""); }, 5000);
  }

 private:
  int count_ = 0;
};

// A simulator in a device namespace (or in this one for a null ns).
std::unique_ptr<devsim::Simulator> StartSimulator(const DeviceNamespace* ns) {
  devsim::SimulatorOptions options;
  if (ns != nullptr) options.netnsPath = ns->path();
  auto sim = std::make_unique<devsim::Simulator>(options);
  std::string why;
  if (!sim->Start(&why)) {
    ADD_FAILURE() << "simulator: " << why;
    return nullptr;
  }
  return sim;
}

// An eventfd for the event kind of search, closed at the end.
struct EventFd {
  EventFd() : fd(eventfd(0, EFD_CLOEXEC)) {}
  ~EventFd() { close(fd); }
  int fd;
};

size_t Count(const devsim::Simulator& sim, uint16_t operation) { return sim.RequestCount(operation); }

// ---- the interface rule --------------------------------------------------

struct InterfaceCase {
  const char* name;
  int links;               // veth links, one device behind each; 0: the device on loopback
  const char* nameTarget;  // what the host's name resolves to; "": not listed (the name server never answers)
};

class Interfaces : public testing::TestWithParam<InterfaceCase> {};

// Every interface that is up is searched, whatever the host's name
// resolves to (or fails to), a command goes straight out when there is
// one interface and after a locate step when there are several, and no
// call waits for the name server.
TEST_P(Interfaces, EveryCardIsSearchedAndNothingIsResolved) {
  const InterfaceCase& c = GetParam();
  if (!g_privateFiles) GTEST_SKIP() << "no private mount namespace for /etc/hosts here";
  SetHostName(c.nameTarget);

  std::vector<std::unique_ptr<DeviceNamespace>> spaces;
  Links links;
  std::vector<std::unique_ptr<devsim::Simulator>> sims;
  std::set<uint32_t> expected;
  for (int i = 1; i <= c.links; ++i) {
    spaces.push_back(std::make_unique<DeviceNamespace>());
    if (!spaces.back()->ok() || !links.Add(*spaces.back())) GTEST_SKIP() << "cannot make veth links here";
    expected.insert(Links::HostAddress(i));
  }
  if (c.links == 0) {
    sims.push_back(StartSimulator(nullptr));
    expected.insert(Ip(127, 0, 0, 1));
  } else {
    for (auto& ns : spaces) sims.push_back(StartSimulator(ns.get()));
  }
  for (size_t i = 0; i < sims.size(); ++i) {
    ASSERT_TRUE(sims[i]);
    sims[i]->AddDevice(SimpleDevice(static_cast<uint8_t>(i + 1)));
  }

  TestHandle h;
  auto start = Clock::now();
  EventFd event;
  ASSERT_EQ(ADDPStartAsyncSearchEvent(h, event.fd), 0);
  EXPECT_TRUE(WaitFor([&] { return ADDPGetSearchResultCount(h) == static_cast<int>(sims.size()); }));
  ADDPStopSearch(h);
  EXPECT_LT(ElapsedMs(start), 2000);  // a name lookup would stall 4 s here
  std::vector<ADDPDeviceInfo> found(sims.size() + 1);
  ASSERT_EQ(ADDPGetSearchResults(h, found.data(), static_cast<uint32_t>(found.size())), static_cast<int>(sims.size()));
  std::set<uint32_t> interfaces;
  for (size_t i = 0; i < sims.size(); ++i) {
    interfaces.insert(found[i].interfaceAddress);
    // Each device is reached through its own card.
    if (c.links > 0) {
      EXPECT_EQ(found[i].interfaceAddress, Links::HostAddress(found[i].macAddress[5]));
    }
  }
  EXPECT_EQ(interfaces, expected);

  // A command to the last device: straight out on the one interface, or
  // after a discovery for its MAC, on the card behind which it answered.
  devsim::Simulator& last = *sims.back();
  last.ClearRequests();
  const MacAddress mac = ToMac(SimpleDevice(static_cast<uint8_t>(sims.size())).mac);
  start = Clock::now();
  EXPECT_EQ(ADDPRebootDevice(h, &mac, "dbps"), 0);
  EXPECT_LT(ElapsedMs(start), 1000);
  EXPECT_EQ(Count(last, 1), c.links >= 2 ? 1u : 0u);
  ASSERT_EQ(Count(last, 5), 1u);
  for (const auto& r : last.Requests()) {
    if (r.operation == 5) {
      EXPECT_EQ(r.sourceAddress, c.links == 0 ? Ip(127, 0, 0, 1) : Links::HostAddress(c.links));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bench, Interfaces,
                         testing::Values(InterfaceCase{"LoopbackAlone", 0, "127.0.1.1"},
                                         InterfaceCase{"OneCardNameOnStockDebianAddress", 1, "127.0.1.1"},
                                         InterfaceCase{"TwoCardsNameOnTheFirst", 2, "10.77.1.1"},
                                         InterfaceCase{"TwoCardsNameOnTheSecond", 2, "10.77.2.1"},
                                         InterfaceCase{"OneCardNameUnknownServerSilent", 1, ""},
                                         InterfaceCase{"TwoCardsNameUnknownServerSilent", 2, ""}),
                         [](const testing::TestParamInfo<InterfaceCase>& info) {
                           return std::string(info.param.name);
                         });

// The bench itself: the silent name server does stall a lookup of the
// host's name, so the cases above would catch a lookup.
TEST(NameServerBench, ALookupOfAnUnlistedNameStalls) {
  if (!g_privateFiles) GTEST_SKIP() << "no private mount namespace for /etc/hosts here";
  SetHostName("");
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* result = nullptr;
  const auto start = Clock::now();
  const int rc = getaddrinfo("addp-bench-host", nullptr, &hints, &result);
  if (rc == 0) freeaddrinfo(result);
  EXPECT_NE(rc, 0);
  EXPECT_GE(ElapsedMs(start), 900);
}

// ---- the interface table with its reasons ---------------------------------

// veth pairs whose both ends stay in this namespace, removed at the end.
class LocalPairs {
 public:
  ~LocalPairs() {
    for (const std::string& name : names_) Shell("ip link del " + name);
  }
  bool Add(const std::string& name, const std::string& setup) {
    if (!Shell("ip link add " + name + " type veth peer name " + name + "p")) return false;
    names_.push_back(name);
    return setup.empty() || Shell(setup);
  }

 private:
  std::vector<std::string> names_;
};

using addp::platform::InterfaceUse;

// What a search uses and why it passes the rest over: every kind of
// interface that Linux can show in a namespace, and the addresses a search
// opens sockets on are exactly the searched ones.
TEST(InterfaceTable, EachInterfaceSaysWhetherItIsSearchedAndWhy) {
  std::vector<addp::platform::InterfaceEntry> entries;
  auto useOf = [&](const std::string& name) -> std::optional<InterfaceUse> {
    for (const auto& e : entries)
      if (e.name == name) return e.use;
    return std::nullopt;
  };
  // Loopback alone: searched.
  ASSERT_TRUE(addp::platform::ListInterfaces(&entries));
  EXPECT_EQ(useOf("lo"), InterfaceUse::kSearched);

  struct Case {
    const char* name;
    const char* setup;  // shell commands after the pair is made; {} is the name
    std::optional<InterfaceUse> use;
    uint32_t address;
  };
  const Case cases[] = {
      {"addp-up", "ip addr add 10.78.1.1/24 dev {} && ip link set {} up", InterfaceUse::kSearched, Ip(10, 78, 1, 1)},
      {"addp-down", "ip addr add 10.78.2.1/24 dev {}", InterfaceUse::kDown, Ip(10, 78, 2, 1)},
      {"addp-bare", "ip link set {} up", InterfaceUse::kNoIpv4, 0},
      {"addp-nomc", "ip addr add 10.78.4.1/24 dev {} && ip link set {} multicast off && ip link set {} up",
       InterfaceUse::kNoMulticast, Ip(10, 78, 4, 1)},
  };
  LocalPairs pairs;
  for (const Case& c : cases) {
    std::string setup = c.setup;
    for (size_t at; (at = setup.find("{}")) != std::string::npos;) setup.replace(at, 2, c.name);
    if (!pairs.Add(c.name, setup)) GTEST_SKIP() << "cannot make veth pairs here";
  }
  ASSERT_TRUE(addp::platform::ListInterfaces(&entries));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(useOf(c.name), c.use);
    for (const auto& e : entries) {
      if (e.name == c.name) {
        EXPECT_EQ(e.address, c.address);
      }
    }
  }
  // Another interface is searched now: loopback is passed over.
  EXPECT_EQ(useOf("lo"), InterfaceUse::kLoopback);
  std::vector<uint32_t> addresses;
  ASSERT_TRUE(addp::platform::ListInterfaceAddresses(&addresses));
  EXPECT_EQ(addresses, std::vector<uint32_t>{Ip(10, 78, 1, 1)});
}

// Two cards to one device namespace: the device answers on both.
class TwoCardsOneDevice : public testing::Test {
 protected:
  void SetUp() override {
    if (!ns.ok() || !links.Add(ns) || !links.Add(ns)) GTEST_SKIP() << "cannot make veth links here";
    sim = StartSimulator(&ns);
    ASSERT_TRUE(sim);
    sim->AddDevice(SimpleDevice(1));
  }
  DeviceNamespace ns;
  Links links;
  std::unique_ptr<devsim::Simulator> sim;
  const MacAddress mac = ToMac(SimpleDevice(1).mac);
};

TEST_F(TwoCardsOneDevice, AsyncQueuesItOncePerCardSyncOnce) {
  TestHandle h;
  EventFd event;
  ASSERT_EQ(ADDPStartAsyncSearchEvent(h, event.fd), 0);
  EXPECT_TRUE(WaitFor([&] { return ADDPGetSearchResultCount(h) == 2; }));
  ADDPStopSearch(h);
  ADDPDeviceInfo info[2];
  ASSERT_EQ(ADDPGetSearchResults(h, info, 2), 2);
  EXPECT_EQ((std::set<uint32_t>{info[0].interfaceAddress, info[1].interfaceAddress}),
            (std::set<uint32_t>{Links::HostAddress(1), Links::HostAddress(2)}));
  EXPECT_EQ(ADDPStartSyncSearchEx(h, 300, 2000), 1);
}

TEST_F(TwoCardsOneDevice, LocateGoesOutOnBothAndTheCommandOnTheAnsweringOne) {
  TestHandle h;
  sim->ClearRequests();
  EXPECT_EQ(ADDPRebootDevice(h, &mac, "dbps"), 0);
  std::set<uint32_t> locateFrom;
  std::vector<uint32_t> commandFrom;
  for (const auto& r : sim->Requests()) {
    if (r.operation == 1) {
      EXPECT_EQ(r.target, SimpleDevice(1).mac);
      locateFrom.insert(r.sourceAddress);
    }
    if (r.operation == 5) commandFrom.push_back(r.sourceAddress);
  }
  EXPECT_EQ(locateFrom, (std::set<uint32_t>{Links::HostAddress(1), Links::HostAddress(2)}));
  ASSERT_EQ(commandFrom.size(), 1u);
  EXPECT_TRUE(locateFrom.count(commandFrom[0]));
}

// The receive ports of the process for one test, the default again after.
class ReceivePortRange {
 public:
  ReceivePortRange(uint16_t first, uint16_t last) { EXPECT_TRUE(addp::SetReceivePorts(first, last)); }
  ~ReceivePortRange() { addp::SetReceivePorts(addp::kDefaultReceivePortFirst, addp::kDefaultReceivePortLast); }
};

// Every request goes out from a port of the range (the device answers to
// it, and the firewall lets in only those), a search one port per card.
// (Tests beside this one in the namespace search too, and their requests
// reach this simulator from the default range: only those of the range
// are this test's.)
TEST_F(TwoCardsOneDevice, SearchesAndCommandsSendFromTheReceivePorts) {
  const ReceivePortRange range(41000, 41009);
  const uint64_t fallbacks = addp::ReceivePortFallbacks();
  sim->ClearRequests();
  TestHandle search, command;
  EventFd event;
  ASSERT_EQ(ADDPStartAsyncSearchEvent(search, event.fd), 0);
  EXPECT_TRUE(WaitFor([&] { return ADDPGetSearchResultCount(search) >= 2; }));
  ADDPDeviceInfo info;
  EXPECT_EQ(ADDPGetDeviceInfo(command, &mac, &info), 0);
  EXPECT_EQ(ADDPRebootDevice(command, &mac, "dbps"), 0);
  ADDPStopSearch(search);
  std::set<uint16_t> searchPorts;
  size_t locates = 0, reboots = 0;
  for (const auto& r : sim->Requests()) {
    if (r.sourcePort < 41000 || r.sourcePort > 41009) continue;
    if (r.operation == 1 && r.target == devsim::Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
      searchPorts.insert(r.sourcePort);
    if (r.operation == 1 && r.target == SimpleDevice(1).mac) ++locates;
    if (r.operation == 5) ++reboots;
  }
  EXPECT_EQ(searchPorts.size(), 2u);  // one request per card, each from a port of its own
  EXPECT_EQ(locates, 4u);             // info's and the reboot's, on both cards
  EXPECT_EQ(reboots, 1u);
  EXPECT_EQ(addp::ReceivePortFallbacks(), fallbacks);
}

// A range with one port for two cards: the second card's socket gets a
// port of the system's choosing, its answers still come, and it is counted.
TEST_F(TwoCardsOneDevice, AFullRangeFallsBackAndIsCounted) {
  const ReceivePortRange range(41020, 41020);
  const uint64_t fallbacks = addp::ReceivePortFallbacks();
  sim->ClearRequests();
  TestHandle h;
  EventFd event;
  ASSERT_EQ(ADDPStartAsyncSearchEvent(h, event.fd), 0);
  EXPECT_TRUE(WaitFor([&] { return ADDPGetSearchResultCount(h) >= 2; }));
  ADDPStopSearch(h);
  EXPECT_GE(ADDPGetSearchResultCount(h), 2);  // this device on both cards
  EXPECT_EQ(addp::ReceivePortFallbacks(), fallbacks + 1);
  size_t fromTheRange = 0;
  for (const auto& r : sim->Requests()) fromTheRange += r.sourcePort == 41020 ? 1 : 0;
  EXPECT_EQ(fromTheRange, 1u);
}

TEST_F(TwoCardsOneDevice, FailedLocateGivesMinusOneAndTimedOut) {
  sim->UpdateDevice(SimpleDevice(1).mac, [](devsim::DeviceConfig& d) { d.noReply = true; });
  TestHandle h;
  EXPECT_EQ(ADDPRebootDevice(h, &mac, "dbps"), -1);
  EXPECT_EQ(ADDPGetLastError(h), -2);
  EXPECT_EQ(h.Message(), "Operation timed out");
  EXPECT_EQ(sim->RequestCount(5), 0u);
}

// A device behind the 71st interface address (70 on a card whose other end
// has no device come first) is found by a search and reached by a command: a search
// watches every address, not the first 64.
TEST(ManyAddresses, ADeviceBeyondTheSixtyFourthAddressIsFoundAndReached) {
  if (!Shell("ip link add addp-many type veth peer name addp-many-p && ip link set addp-many-p up && "
             "ip link set addp-many up"))
    GTEST_SKIP() << "cannot make a veth pair here";
  std::string add;
  for (int i = 1; i <= 70; ++i) add += "ip addr add 10.79.0." + std::to_string(i) + "/32 dev addp-many; ";
  ASSERT_TRUE(Shell(add));
  {
    DeviceNamespace ns;
    Links links;
    if (!ns.ok() || !links.Add(ns)) GTEST_SKIP() << "cannot make veth links here";
    std::vector<uint32_t> addresses;
    ASSERT_TRUE(addp::platform::ListInterfaceAddresses(&addresses));
    ASSERT_EQ(addresses.size(), 71u);
    ASSERT_EQ(addresses.back(), Links::HostAddress(1));
    auto sim = StartSimulator(&ns);
    ASSERT_TRUE(sim);
    devsim::DeviceConfig device = SimpleDevice(1);
    device.rebootSilence = std::chrono::milliseconds(0);
    sim->AddDevice(device);
    const MacAddress mac = ToMac(device.mac);
    TestHandle h;
    EXPECT_EQ(ADDPStartSyncSearchEx(h, 300, 2000), 1);
    EXPECT_EQ(h.Message(), "Operation succeeded");
    ADDPDeviceInfo info;
    EXPECT_EQ(ADDPGetDeviceInfo(h, &mac, &info), 0);
    EXPECT_EQ(info.interfaceAddress, Links::HostAddress(1));
    EXPECT_EQ(ADDPRebootDevice(h, &mac, "dbps"), 0);
  }
  Shell("ip link del addp-many");
}

// ---- no copy of a password for local listeners ----------------------------

// A socket of this host that joined the group on an interface and listens
// on the protocol port, as any local program may.
class GroupListener {
 public:
  explicit GroupListener(uint32_t interfaceAddress) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(2362);
    ip_mreq join{};
    join.imr_multiaddr.s_addr = Ip(224, 0, 5, 128);
    join.imr_interface.s_addr = interfaceAddress;
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
          setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
  }
  ~GroupListener() { close(fd_); }
  bool ok() const { return ok_; }
  // The datagrams that came within ms.
  std::vector<std::string> Received(int ms) {
    std::vector<std::string> all;
    const auto limit = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < limit) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buffer[2048];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) all.emplace_back(buffer, static_cast<size_t>(n));
    }
    return all;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

// One card to a device namespace, and a listener of this host on the card.
class OneCardAndAListener : public testing::Test {
 protected:
  void SetUp() override {
    if (!ns.ok() || !links.Add(ns)) GTEST_SKIP() << "cannot make veth links here";
    sim = StartSimulator(&ns);
    ASSERT_TRUE(sim);
    devsim::DeviceConfig device = SimpleDevice(1, kPassword);
    device.rebootSilence = std::chrono::milliseconds(0);
    sim->AddDevice(device);
  }
  static constexpr const char* kPassword = "s3cret-root-pw";
  DeviceNamespace ns;
  Links links;
  std::unique_ptr<devsim::Simulator> sim;
  const MacAddress mac = ToMac(SimpleDevice(1).mac);
};

// A command that carries the password reaches the device but no listener of
// this host on a card; a discovery request (no password) still reaches
// both, which shows the listener hears what is looped back.
TEST_F(OneCardAndAListener, HearsNoRequestThatCarriesThePassword) {
  GroupListener listener(Links::HostAddress(1));
  ASSERT_TRUE(listener.ok());
  struct Case {
    const char* name;
    std::function<int32_t(ADDPHandle)> call;
    bool carriesPassword;
  };
  const Case cases[] = {
      {"GetDeviceInfo",
       [this](ADDPHandle h) {
         ADDPDeviceInfo info;
         return ADDPGetDeviceInfo(h, &mac, &info);
       },
       false},
      {"RebootDevice", [this](ADDPHandle h) { return ADDPRebootDevice(h, &mac, kPassword); }, true},
      {"SetNetwork",
       [this](ADDPHandle h) { return ADDPSetNetwork(h, &mac, Ip(10, 77, 1, 9), Ip(255, 255, 255, 0), 0, kPassword); },
       true},
      {"SetDHCP", [this](ADDPHandle h) { return ADDPSetDHCP(h, &mac, 1, kPassword); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listener.Received(0);  // nothing left over
    sim->ClearRequests();
    TestHandle h;
    EXPECT_EQ(c.call(h), 0);
    EXPECT_EQ(sim->Requests().size(), 1u);  // the device got it
    const std::vector<std::string> heard = listener.Received(300);
    if (c.carriesPassword) {
      for (const std::string& d : heard) EXPECT_EQ(d.find(kPassword), std::string::npos);
      EXPECT_TRUE(heard.empty());
    } else {
      EXPECT_EQ(heard.size(), 1u);
    }
  }
}

// ---- failures on this side -------------------------------------------------

// Each case breaks something on this side for one call, then mends it.
struct LocalFailureCase {
  const char* name;
  std::function<bool()> breakIt;  // false: cannot be arranged here
  std::function<void()> mend;
  std::function<int32_t(ADDPHandle, const MacAddress&)> call;
  const char* message;
  bool sendsNothing;
};

rlimit g_files{};

std::vector<LocalFailureCase> LocalFailureCases() {
  auto reboot = [](ADDPHandle h, const MacAddress& m) { return ADDPRebootDevice(h, &m, "dbps"); };
  auto info = [](ADDPHandle h, const MacAddress& m) {
    ADDPDeviceInfo record;
    return ADDPGetDeviceInfo(h, &m, &record);
  };
  auto nothing = [] { return true; };
  auto mendNothing = [] {};
  auto loDown = [] { return Shell("ip link set lo down"); };
  auto loUp = [] { Shell("ip link set lo up && ip route replace 224.0.0.0/4 dev lo"); };
  auto noFiles = [] {
    // No descriptor left for a socket: the limit at the highest one open.
    getrlimit(RLIMIT_NOFILE, &g_files);
    const int probe = dup(0);
    if (probe < 0) return false;
    close(probe);
    const rlimit low{static_cast<rlim_t>(probe), g_files.rlim_max};
    return setrlimit(RLIMIT_NOFILE, &low) == 0;
  };
  auto files = [] { setrlimit(RLIMIT_NOFILE, &g_files); };
  auto sync = [](ADDPHandle h, const MacAddress&) { return ADDPStartSyncSearchEx(h, 100, 100); };
  // An asynchronous search starts (0) and says at its stop what failed.
  auto async = [](ADDPHandle h, const MacAddress&) -> int32_t {
    if (ADDPStartAsyncSearchCallback(
            h, [](ADDPHandle, uint32_t) {}, 0) != 0)
      return 99;
    ADDPStopSearch(h);
    return ADDPGetLastError(h);
  };
  // The group made an address this namespace has no route to: no request
  // goes out on any interface.
  auto noRoute = [](ADDPHandle h) { h->group = Ip(203, 0, 113, 1); };
  auto syncUnsent = [noRoute](ADDPHandle h, const MacAddress&) {
    noRoute(h);
    return ADDPStartSyncSearchEx(h, 300, 1000);
  };
  auto asyncUnsent = [noRoute, async](ADDPHandle h, const MacAddress& m) {
    noRoute(h);
    return async(h, m);
  };
  const std::string tooLong(256, 'p');
  return {
      {"PasswordOver255Bytes", nothing, mendNothing,
       [tooLong](ADDPHandle h, const MacAddress& m) { return ADDPRebootDevice(h, &m, tooLong.c_str()); },
       "The password is longer than 255 bytes", true},
      {"SetNetworkPasswordOver255Bytes", nothing, mendNothing,
       [tooLong](ADDPHandle h, const MacAddress& m) { return ADDPSetNetwork(h, &m, 1, 2, 3, tooLong.c_str()); },
       "The password is longer than 255 bytes", true},
      {"DhcpPasswordOver255Bytes", nothing, mendNothing,
       [tooLong](ADDPHandle h, const MacAddress& m) { return ADDPSetDHCP(h, &m, 1, tooLong.c_str()); },
       "The password is longer than 255 bytes", true},
      {"CommandToEveryDevice", nothing, mendNothing,
       [](ADDPHandle h, const MacAddress&) {
         const MacAddress all = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
         return ADDPRebootDevice(h, &all, "dbps");
       },
       "A command needs one device's MAC address, not the all-devices address", true},
      {"DeviceInfoOfEveryDevice", nothing, mendNothing,
       [info](ADDPHandle h, const MacAddress&) {
         return info(h, {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
       },
       "A command needs one device's MAC address, not the all-devices address", true},
      {"CommandWithNoInterfaceUp", loDown, loUp, reboot, "No network interface is up", true},
      {"DeviceInfoWithNoInterfaceUp", loDown, loUp, info, "No network interface is up", true},
      {"CommandWithNoDescriptorToHave", noFiles, files, reboot, "The network interfaces could not be listed", true},
      {"DeviceInfoWithNoDescriptorToHave", noFiles, files, info, "The network interfaces could not be listed", true},
      // A search that could not run found nothing: not "0 devices, succeeded".
      {"SyncSearchWithNoInterfaceUp", loDown, loUp, sync, "No network interface is up", true},
      {"SyncSearchWithNoDescriptorToHave", noFiles, files, sync, "The network interfaces could not be listed", true},
      {"AsyncSearchWithNoDescriptorToHave", noFiles, files, async, "The network interfaces could not be listed", true},
      // A search whose request went out nowhere found nothing: not "0
      // devices, succeeded".
      {"SyncSearchWhoseRequestWentOutNowhere", nothing, mendNothing, syncUnsent, "The request could not be sent", true},
      {"AsyncSearchWhoseRequestWentOutNowhere", nothing, mendNothing, asyncUnsent, "The request could not be sent",
       true},
  };
}

class LocalFailures : public addptest::SimulatorTest {};

// A failure on this side returns -1 with a last error that says what
// failed, never "Operation succeeded"; a bad argument afterwards leaves it.
TEST_F(LocalFailures, RecordWhatFailed) {
  sim.AddDevice(SimpleDevice(1));
  const MacAddress mac = ToMac(SimpleDevice(1).mac);
  for (const LocalFailureCase& c : LocalFailureCases()) {
    SCOPED_TRACE(c.name);
    TestHandle h;
    ASSERT_EQ(ADDPSetDHCP(h, &mac, 1, "dbps"), 0);  // last error: the device's text
    sim.ClearRequests();
    if (!c.breakIt()) {
      c.mend();
      ADD_FAILURE() << "cannot arrange the failure";
      continue;
    }
    const int32_t rc = c.call(h, mac);
    c.mend();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(ADDPGetLastError(h), -1);
    EXPECT_EQ(h.Message(), c.message);
    EXPECT_EQ(ADDPRebootDevice(h, nullptr, "dbps"), -1);  // a bad argument leaves it
    EXPECT_EQ(h.Message(), c.message);
    if (c.sendsNothing) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(sim.Requests().size(), 0u);
    }
  }
}

// A locate step whose request went out on no interface is a failure on
// this side, not a device that kept silent. (The group is made an address
// that this namespace has no route to.)
TEST_F(LocalFailures, ARequestThatCannotGoOutIsNotATimeout) {
  sim.AddDevice(SimpleDevice(1));
  const MacAddress mac = ToMac(SimpleDevice(1).mac);
  TestHandle h;
  ADDPHandle raw = h;
  raw->group = Ip(203, 0, 113, 1);
  ADDPDeviceInfo info;
  EXPECT_EQ(ADDPGetDeviceInfo(h, &mac, &info), -1);
  EXPECT_EQ(ADDPGetLastError(h), -1);
  EXPECT_EQ(h.Message(), "The request could not be sent");
}

// A search whose thread cannot be started says so.
TEST(SearchStart, AThreadThatCannotBeStartedIsRecorded) {
  TestHandle h;
  EventFd event;
  addp::platform::Thread::FailStartsForTesting(true);
  const int32_t async = ADDPStartAsyncSearchEvent(h, event.fd);
  const int32_t sync = ADDPStartSyncSearchEx(h, 100, 100);
  addp::platform::Thread::FailStartsForTesting(false);
  EXPECT_EQ(async, -1);
  EXPECT_EQ(sync, -1);
  EXPECT_EQ(ADDPGetLastError(h), -1);
  EXPECT_EQ(h.Message(), "The search thread could not be started");
  // Nothing runs: a new start works once threads can be had again.
  ASSERT_EQ(ADDPStartAsyncSearchEvent(h, event.fd), 0);
  ADDPStopSearch(h);
}

// ---- searches side by side ---------------------------------------------------

bool WriteText(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text << "\n";
  out.close();
  return out.good();
}

uint16_t PortOf(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

// A UDP socket on 127.0.0.1 that allows sharing its port (SO_REUSEPORT), as
// any program of the same user may make one; -1 when the bind fails.
int SharingSocket(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int on = 1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = Ip(127, 0, 0, 1);
  sa.sin_port = htons(port);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The namespace's ephemeral port range and the searches' receive ports
// narrowed to the same two ports (40000 and 40001), so that a search that can be given a port another socket holds is
// given it; the simulator's devices answer from addresses of their own, so
// their answers are spread over a search's sockets.
class TwoPorts : public testing::Test {
 protected:
  static constexpr char kRange[] = "/proc/sys/net/ipv4/ip_local_port_range";
  static constexpr int kDevices = 40;
  void SetUp() override {
    std::ifstream in(kRange);
    std::getline(in, saved_);
    if (saved_.empty() || !WriteText(kRange, "40000 40001")) GTEST_SKIP() << "cannot narrow the port range here";
    // The searches' own range the same two ports: each search binds the
    // first of them that it can have.
    ASSERT_TRUE(addp::SetReceivePorts(40000, 40001));
    devsim::SimulatorOptions options;
    options.sourcePerDevice = true;
    sim = std::make_unique<devsim::Simulator>(options);
    std::string why;
    ASSERT_TRUE(sim->Start(&why)) << why;
    for (int i = 0; i < kDevices; ++i) sim->AddDevice(SimpleDevice(static_cast<uint8_t>(i)));
  }
  void TearDown() override {
    if (sim) sim->Stop();
    if (!saved_.empty()) WriteText(kRange, saved_);
    addp::SetReceivePorts(addp::kDefaultReceivePortFirst, addp::kDefaultReceivePortLast);
  }
  // Every device once, and nothing else.
  static void ExpectEveryDeviceOnce(ADDPHandle h) {
    std::vector<ADDPDeviceInfo> found(kDevices + 8);
    const int n = ADDPGetSearchResults(h, found.data(), static_cast<uint32_t>(found.size()));
    EXPECT_EQ(n, kDevices);
    std::set<uint8_t> seen;
    for (int i = 0; i < n; ++i) seen.insert(found[i].macAddress[5]);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kDevices));
  }
  std::unique_ptr<devsim::Simulator> sim;
  std::string saved_;
};

TEST_F(TwoPorts, TwoSearchesAtOnceEachGetExactlyTheirOwnAnswers) {
  TestHandle a, b;
  EventFd ea, eb;
  ASSERT_EQ(ADDPStartAsyncSearchEvent(a, ea.fd), 0);
  ASSERT_EQ(ADDPStartAsyncSearchEvent(b, eb.fd), 0);
  EXPECT_TRUE(WaitFor([&] { return sim->RequestCount(1) == 2 && sim->RepliesSent() >= 2u * kDevices; }));
  EXPECT_TRUE(WaitFor([&] { return ADDPGetSearchResultCount(a) + ADDPGetSearchResultCount(b) >= 2 * kDevices; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ADDPStopSearch(a);
  ADDPStopSearch(b);
  ExpectEveryDeviceOnce(a);
  ExpectEveryDeviceOnce(b);
}

// A program of the same user that shares its port holds one of the two
// ports: the search takes the other, gets every answer, and neither that
// program nor a later one can join it.
TEST_F(TwoPorts, AStrangerThatSharesItsPortNeitherJoinsNorTakesAnswers) {
  const int stranger = SharingSocket(0);
  ASSERT_GE(stranger, 0);
  const uint16_t strangers = PortOf(stranger);
  const uint16_t other = strangers == 40000 ? 40001 : 40000;
  TestHandle h;
  EventFd event;
  ASSERT_EQ(ADDPStartAsyncSearchEvent(h, event.fd), 0);
  EXPECT_TRUE(WaitFor([&] { return ADDPGetSearchResultCount(h) >= kDevices; }));
  const int late = SharingSocket(other);
  EXPECT_LT(late, 0) << "a socket joined the search's port";
  if (late >= 0) close(late);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ADDPStopSearch(h);
  ExpectEveryDeviceOnce(h);
  uint8_t buffer[64];
  EXPECT_LT(recv(stranger, buffer, sizeof buffer, MSG_DONTWAIT), 0);
  close(stranger);
}

// The group that a search's sockets of one interface form: still spread
// over by the system, closed to everyone else, and a stranger that got in
// is found in the socket table.
TEST(SearchSockets, SpreadOverClosedToStrangersAndStrangersAreFound) {
  TestHandle h;
  addp::SocketSet set;
  ASSERT_TRUE(set.OpenSearchSockets(*static_cast<ADDPHandle>(h), {Ip(127, 0, 0, 1)}, 8));
  ASSERT_EQ(set.sockets().size(), 8u);
  const uint16_t port = PortOf(static_cast<int>(set.sockets()[0]));
  for (auto s : set.sockets()) EXPECT_EQ(PortOf(static_cast<int>(s)), port);
  EXPECT_LT(SharingSocket(port), 0);

  // 64 senders of their own: their datagrams land in more than one socket.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = Ip(127, 0, 0, 1);
  to.sin_port = htons(port);
  for (int i = 0; i < 64; ++i) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int holding = 0;
  for (auto s : set.sockets()) {
    pollfd p{static_cast<int>(s), POLLIN, 0};
    holding += poll(&p, 1, 0) == 1 ? 1 : 0;
  }
  EXPECT_GT(holding, 1);

  // The table check: a group of two sockets on a port of their own is not
  // held by one of them alone.
  const int one = SharingSocket(0);
  ASSERT_GE(one, 0);
  const int two = SharingSocket(PortOf(one));
  ASSERT_GE(two, 0);
  const addp::platform::Socket both[2] = {one, two};
  EXPECT_FALSE(addp::platform::UdpPortHeldOnlyBy(Ip(127, 0, 0, 1), PortOf(one), both, 1));
  EXPECT_TRUE(addp::platform::UdpPortHeldOnlyBy(Ip(127, 0, 0, 1), PortOf(one), both, 2));
  close(one);
  close(two);
}

// ---- stopping ----------------------------------------------------------------

// The stop wakes the search thread's wait: with the wait made 10 s long, a
// stop that waited for the end of the cycle would take up to 10 s.
TEST(Stop, EndsTheWaitAtOnce) {
  TestHandle h;
  ADDPHandle raw = h;
  raw->searchPollMicros = 10'000'000;
  EventFd event;
  ASSERT_EQ(ADDPStartAsyncSearchEvent(h, event.fd), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the thread is in its wait
  const auto start = Clock::now();
  ADDPStopSearch(h);
  EXPECT_LT(ElapsedMs(start), 2000);
}

// ---- a flood of answers ----------------------------------------------------

// Answers the first discovery it hears with well-formed answers, as fast as
// it can, until told to stop; each from one source, as a flooding host would.
class Flooder {
 public:
  Flooder() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(2362);
    ip_mreqn join{};
    join.imr_multiaddr.s_addr = Ip(224, 0, 5, 128);
    join.imr_address.s_addr = Ip(127, 0, 0, 1);
    if (setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~Flooder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  uint64_t sent() const { return sent_; }
  bool flooding() const { return flooding_; }
  void Stop() { stop_ = true; }
  // Stops and waits until the last answer went out.
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    pollfd p{fd_, POLLIN, 0};
    while (!stop_ && poll(&p, 1, 50) == 0) {
    }
    if (stop_) return;
    uint8_t request[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    if (recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &len) <= 0) return;
    flooding_ = true;
    for (uint32_t n = 0; !stop_; ++n) {
      const auto answer = addptest::ReplyBuilder()
                              .Mac({0x02, 0x46, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                    static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)})
                              .Text(4, "flood")
                              .Build();
      if (sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len) > 0) ++sent_;
    }
  }
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> flooding_{false};
  std::atomic<uint64_t> sent_{0};
};

// A flood holds neither the stop nor memory: the stop returns within a
// receive cycle while the flood goes on, and the queue ends at its cap
// with the rest counted as dropped.
// Whichever cap binds, the records' or the bytes', the queue stops there,
// the caller can tell while the search runs that the queue is full (the
// last error), and the stop counts what was dropped.
TEST(Flood, StopReturnsAtOnceAndTheQueueStopsAtItsCap) {
  struct Case {
    const char* name;
    uint32_t queueCap;  // the documented caps are far larger; the rule is the same
    size_t byteCap;
    const char* counted;
  };
  const Case cases[] = {
      {"RecordCapBinds", 2000, addp::ResultQueue::kDefaultByteCap,
       "answers were dropped: the result queue was full (2000 records or 32 MiB)"},
      {"ByteCapBinds", ADDP_RESULT_QUEUE_CAP, size_t{1} << 20,
       "answers were dropped: the result queue was full (131072 records or 1 MiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flooder flooder;
    ASSERT_TRUE(flooder.ok());
    TestHandle h;
    ADDPHandle raw = h;
    raw->testSeams = std::make_unique<addp::TestSeams>();
    raw->testSeams->queueCap = c.queueCap;
    raw->queueByteCap = c.byteCap;
    EventFd event;
    ASSERT_EQ(ADDPStartAsyncSearchEvent(h, event.fd), 0);
    ASSERT_TRUE(WaitFor([&] { return flooder.sent() > 20000; }, 5000));
    // Told while the search runs.
    EXPECT_TRUE(WaitFor([&] { return ADDPGetLastError(h) == -1; }, 5000));
    EXPECT_EQ(h.Message(), "The result queue is full: answers are being dropped");
    const auto start = Clock::now();
    ADDPStopSearch(h);
    const long stopMs = ElapsedMs(start);
    EXPECT_TRUE(flooder.flooding());  // still flooding when the stop returned
    flooder.Stop();
    EXPECT_LT(stopMs, 1000);
    if (c.queueCap != ADDP_RESULT_QUEUE_CAP) {
      EXPECT_EQ(ADDPGetSearchResultCount(h), static_cast<int>(c.queueCap));
    } else {
      EXPECT_GT(ADDPGetSearchResultCount(h), 0);
      EXPECT_LT(ADDPGetSearchResultCount(h), static_cast<int>(c.queueCap));
    }
    EXPECT_LE(raw->queue.Bytes(), c.byteCap);
    EXPECT_GT(raw->droppedPastCap.load(), 0u);
    // The caller learns how many were dropped from the last error after the stop.
    EXPECT_EQ(ADDPGetLastError(h), -1);
    EXPECT_NE(h.Message().find(c.counted), std::string::npos) << h.Message();
  }
}

// Answers the kernel dropped because the search's buffers were full are
// reported with the queue's own: a callback busy while one source floods
// (all its answers land in one socket of the group).
std::atomic<bool> g_callbackBusy{false};
std::atomic<const Flooder*> g_busyUntilSent{nullptr};

void ADDP_CALL BusyUntilFlooded(ADDPHandle, uint32_t) {
  if (g_callbackBusy.exchange(true)) return;
  WaitFor([] { return g_busyUntilSent.load()->sent() > 20000; }, 10000);
}

TEST(Flood, DropsOfTheSystemAreReportedAtTheStop) {
  Flooder flooder;
  ASSERT_TRUE(flooder.ok());
  g_callbackBusy = false;
  g_busyUntilSent = &flooder;
  TestHandle h;
  ADDPHandle raw = h;
  raw->testSeams = std::make_unique<addp::TestSeams>();
  raw->testSeams->receiveBufferLimit = 64 * 1024;
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, BusyUntilFlooded, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return flooder.sent() > 20000; }, 10000));
  flooder.Finish();
  ADDPStopSearch(h);
  const uint64_t system = raw->droppedBySystem.load();
  EXPECT_GT(system, 0u);
  EXPECT_LE(system + static_cast<uint64_t>(ADDPGetSearchResultCount(h)), flooder.sent());
  EXPECT_EQ(ADDPGetLastError(h), -1);
  EXPECT_EQ(h.Message(), std::to_string(system) + " answers were dropped by the system: the receive buffers were full");
  g_busyUntilSent = nullptr;
}

}  // namespace

// The test programs' main, plus the private host files: a mount namespace
// of the program's own, in which /etc/hosts, /etc/resolv.conf and
// /etc/nsswitch.conf are files of the bench, and a UTS namespace for the
// host's name. The name server is a socket on 127.0.0.1 port 53 that never
// reads, so a lookup that reaches it waits out the resolver's timeouts.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!CheckIsolatedNetworkForTests(argv[0])) return 1;
  std::string why;
  if (!EnterPrivateNetwork(&why)) {
    std::fprintf(stderr, "%s: cannot make a private network namespace (%s)\n", argv[0], why.c_str());
    return 1;
  }
  char dir[] = "/tmp/addp-bench-XXXXXX";
  int silentServer = -1;
  if (unshare(CLONE_NEWNS | CLONE_NEWUTS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
      mkdtemp(dir) != nullptr) {
    g_filesDir = dir;
    WriteFile(g_filesDir + "/hosts", "127.0.0.1 localhost\n");
    WriteFile(g_filesDir + "/resolv.conf", "nameserver 127.0.0.1\noptions timeout:2 attempts:2\n");
    WriteFile(g_filesDir + "/nsswitch.conf", "hosts: files dns\n");
    bool ok = true;
    for (const char* name : {"hosts", "resolv.conf", "nsswitch.conf"}) {
      const std::string source = g_filesDir + "/" + name, target = std::string("/etc/") + name;
      ok = ok && mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    silentServer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(53);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok = ok && bind(silentServer, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    g_privateFiles = ok;
  }
  if (!g_privateFiles) std::fprintf(stderr, "%s: note: no private host files; their cases are skipped\n", argv[0]);
  const int rc = RUN_ALL_TESTS();
  if (silentServer >= 0) close(silentServer);
  if (!g_filesDir.empty()) {
    for (const char* name : {"hosts", "resolv.conf", "nsswitch.conf"}) {
      umount((std::string("/etc/") + name).c_str());
      unlink((g_filesDir + "/" + name).c_str());
    }
    rmdir(g_filesDir.c_str());
  }
  return rc;
}
