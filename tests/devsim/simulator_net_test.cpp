// The simulator on a real socket, inside the test bench's namespace: a raw
// UDP client checks what goes over the wire, and the client library reads
// the simulator's replies field by field, so that the two independent
// codecs check each other.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <thread>

#include "addp.h"
#include "devsim.h"
#include "devsim_wire.h"

namespace devsim {
namespace {

using namespace std::chrono_literals;

// A UDP socket on 127.0.0.1 that sends to the ADDP group as a client does.
class RawClient {
 public:
  // Binding with port 0 lets the kernel pick a free port, and getsockname reads it back so that
  // tests can compare it with the source port the simulator recorded.
  RawClient() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    in_addr interface {};
    interface.s_addr = htonl(INADDR_LOOPBACK);
    // Without this the routing table picks the interface for group datagrams, and they could leave
    // by another one than loopback.
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
    // Asks for 4 MiB (4 << 20 = 4194304 bytes) so that a burst of replies can queue until Collect
    // reads it. The kernel may grant less, and the result isn't checked.
    const int buffer = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  }
  ~RawClient() { close(fd_); }

  // A failed ASSERT_EQ returns from Send only, and the calling test goes on. The macro also needs
  // the void return type.
  void Send(const std::vector<uint8_t>& datagram) {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(wire::kPort);
    inet_pton(AF_INET, wire::kGroup, &group.sin_addr);
    ASSERT_EQ(sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group),
              static_cast<ssize_t>(datagram.size()));
  }

  // Replies that arrive until `quiet` passes without one, or until `enough`
  // have come.
  std::vector<wire::Reply> Collect(std::chrono::milliseconds quiet = 300ms, size_t enough = SIZE_MAX) {
    std::vector<wire::Reply> replies;
    pollfd p{fd_, POLLIN, 0};
    // The quiet time starts anew after each reply, so the total wait grows with the replies. The
    // count is tested first: Collect(2000ms, 1) returns as soon as one reply is parsed, while the
    // default call ends 300 ms after the last one. A poll error ends the loop like a timeout.
    while (replies.size() < enough && poll(&p, 1, static_cast<int>(quiet.count())) == 1) {
      uint8_t buffer[2048];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0) break;
      auto reply = wire::ParseReply(std::span(buffer, static_cast<size_t>(n)));
      EXPECT_TRUE(reply) << "the simulator sent a reply it cannot read back";
      // An unreadable reply fails the test but isn't added, so it doesn't count towards `enough`
      // either.
      if (reply) replies.push_back(*reply);
    }
    return replies;
  }

  // In host byte order, as ntohs left it.
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Gives the all-zero address when the field is missing or isn't six bytes long; the length check
// also keeps the copy inside the array. Two replies without a usable address therefore collapse
// into one entry of a set and show up as a wrong count.
Mac MacOf(const wire::Reply& reply) {
  Mac mac{};
  const auto* field = reply.Find(wire::kFieldMac);
  if (field && field->value.size() == 6) std::copy(field->value.begin(), field->value.end(), mac.begin());
  return mac;
}

// GoogleTest builds a new fixture for each test, so devices, recorded requests and reply counts
// start afresh. The client is declared last and so is closed before the simulator is destroyed.
class SimulatorNetTest : public testing::Test {
 protected:
  void SetUp() override {
    // Devices 0 to 2 share the password "pw". Tests get a device's address again by calling
    // MakeFullDevice with the same index; the password they pass there doesn't matter.
    for (uint32_t i = 0; i < 3; ++i) simulator_.AddDevice(MakeFullDevice(i, "pw"));
    std::string why;
    ASSERT_TRUE(simulator_.Start(&why)) << why;
  }

  Simulator simulator_;
  RawClient client_;
};

TEST_F(SimulatorNetTest, DiscoveryForEveryoneIsAnsweredByEachDeviceToTheSender) {
  client_.Send(wire::EncodeDiscovery(wire::kAllDevices));
  const auto replies = client_.Collect();
  ASSERT_EQ(replies.size(), 3u);
  // Three replies could come from one device answering three times; three distinct addresses rule
  // that out.
  std::set<Mac> macs;
  for (const auto& r : replies) macs.insert(MacOf(r));
  EXPECT_EQ(macs.size(), 3u);

  const auto requests = simulator_.Requests();
  // One datagram is one recorded request, however many devices answer it.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].operation, wire::kDiscovery);
  EXPECT_EQ(requests[0].target, wire::kAllDevices);
  EXPECT_EQ(requests[0].sourcePort, client_.port());
  // Addresses are recorded in network byte order, hence htonl, while the source port above is in
  // host order.
  EXPECT_EQ(requests[0].sourceAddress, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(requests[0].localAddress, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(requests[0].datagram, wire::EncodeDiscovery(wire::kAllDevices));
  EXPECT_EQ(simulator_.RepliesSent(), 3u);
  EXPECT_NE(simulator_.LastReplySent(), std::chrono::steady_clock::time_point{});
}

TEST_F(SimulatorNetTest, UnicastDiscoveryAndCommandsReachOnlyTheirDevice) {
  const Mac second = MakeFullDevice(1, "").mac;
  client_.Send(wire::EncodeDiscovery(second));
  auto replies = client_.Collect();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(MacOf(replies[0]), second);

  // A wrong password still gets an answer, with result 1, and the device is found by its address
  // alone. The same command with "pw" then gives result 0.
  client_.Send(wire::EncodeSetNetwork(second, inet_addr("10.50.0.9"), inet_addr("255.255.255.0"),
                                      inet_addr("10.50.0.1"), "wrong"));
  replies = client_.Collect();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].NumberOf(wire::kFieldResult), 1u);

  client_.Send(
      wire::EncodeSetNetwork(second, inet_addr("10.50.0.9"), inet_addr("255.255.255.0"), inet_addr("10.50.0.1"), "pw"));
  replies = client_.Collect();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].operation, wire::kSetNetworkReply);
  EXPECT_EQ(replies[0].NumberOf(wire::kFieldResult), 0u);
  EXPECT_EQ(simulator_.Device(second)->ipAddress, inet_addr("10.50.0.9"));
  // A neighbour must keep its address, which shows that the change went to the addressed device
  // only.
  EXPECT_EQ(simulator_.Device(MakeFullDevice(0, "").mac)->ipAddress, MakeFullDevice(0, "").ipAddress);
  // The refused command counts too: requests are recorded whether or not the device accepts them.
  EXPECT_EQ(simulator_.RequestCount(wire::kSetNetwork), 2u);
  EXPECT_EQ(simulator_.RequestCount(wire::kDiscovery), 1u);

  simulator_.ClearRequests();
  EXPECT_TRUE(simulator_.Requests().empty());
  EXPECT_EQ(simulator_.RequestCount(wire::kSetNetwork), 0u);
}

TEST_F(SimulatorNetTest, DevicesChangedWhileRunningAnswerAsChanged) {
  const Mac first = MakeFullDevice(0, "").mac;
  ASSERT_TRUE(simulator_.UpdateDevice(first, [](DeviceConfig& d) {
    d.hostName = "renamed";
    // The number is of extra replies: 1 makes the device answer twice, hence the two replies
    // expected below.
    d.duplicateReplies = 1;
  }));
  // No device has this address, so the update reports false.
  EXPECT_FALSE(simulator_.UpdateDevice(Mac{1, 2, 3, 4, 5, 6}, [](DeviceConfig&) {}));
  client_.Send(wire::EncodeDiscovery(first));
  const auto replies = client_.Collect();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1].TextOf(wire::kFieldHostName), "renamed");

  DeviceConfig added = MakeFullDevice(99, "pw");
  simulator_.AddDevice(added);
  EXPECT_EQ(simulator_.DeviceCount(), 4u);
  client_.Send(wire::EncodeDiscovery(wire::kAllDevices));
  // Four devices answer once each and the renamed one sends its duplicate: 4 + 1 = 5.
  EXPECT_EQ(client_.Collect().size(), 5u);
}

TEST_F(SimulatorNetTest, ReplyDelayHoldsTheReplyBack) {
  const Mac first = MakeFullDevice(0, "").mac;
  simulator_.UpdateDevice(first, [](DeviceConfig& d) { d.replyDelay = 400ms; });
  client_.Send(wire::EncodeDiscovery(first));
  // The 150 ms wait ends well before the 400 ms delay, so nothing may have come yet. The next call
  // waits up to 2000 ms for the same reply, without a second request, and returns once it has it.
  EXPECT_TRUE(client_.Collect(150ms).empty());
  EXPECT_EQ(client_.Collect(2000ms, 1).size(), 1u);
}

TEST(SimulatorBurst, EveryReplyOfALargeBurstIsSent) {
  Simulator simulator;
  constexpr uint32_t kDevices = 5000;
  for (uint32_t i = 0; i < kDevices; ++i) simulator.AddDevice(MakeFullDevice(i, "pw"));
  std::string why;
  ASSERT_TRUE(simulator.Start(&why)) << why;
  RawClient client;
  client.Send(wire::EncodeDiscovery(wire::kAllDevices));
  // Polls for at most 100 × 50 ms = 5 s and stops early once the count is reached. It counts
  // replies sent, not received, because UDP may drop datagrams when the client's buffer is full.
  for (int i = 0; i < 100 && simulator.RepliesSent() < kDevices; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(simulator.RepliesSent(), kDevices);
}

TEST(SimulatorStart, ReportsWhyItCannotStart) {
  SimulatorOptions options;
  options.netnsPath = "/nonexistent/netns";
  Simulator simulator(options);
  std::string why;
  EXPECT_FALSE(simulator.Start(&why));
  EXPECT_NE(why.find("/nonexistent/netns"), std::string::npos) << why;
}

// The library's reading of a full description must give back exactly what
// the simulated device holds.
TEST(SimulatorWithLibrary, EveryFieldOfAFullDeviceArrivesIntact) {
  // Runs once with each setting of wideNumbers; the values the library reports must be the same in
  // both.
  for (bool wide : {false, true}) {
    Simulator simulator;
    DeviceConfig device = MakeFullDevice(4242, "pw");
    device.wideNumbers = wide;
    device.dhcpEnabled = 1;
    // A 255-character name, compared whole below, shows that the library cuts nothing off at that
    // length.
    device.hostName = std::string(255, 'n');
    simulator.AddDevice(device);
    std::string why;
    ASSERT_TRUE(simulator.Start(&why)) << why;

    ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
    ASSERT_NE(h, nullptr);
    MacAddress mac;
    std::memcpy(mac.bytes, device.mac.data(), 6);
    ADDPDeviceInfo info{};
    ASSERT_EQ(ADDPGetDeviceInfo(h, &mac, &info), 0) << "wide numbers: " << wide;
    // All 16 low bits here and all 6 low bits in the next line must be set, so the library has to
    // mark the fields as received and not merely leave matching values in the struct.
    EXPECT_EQ(info.presentFields, 0xFFFFu);
    EXPECT_EQ(info.extensionFields, 0x3Fu);
    EXPECT_EQ(info.interfaceAddress, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(0, std::memcmp(info.macAddress, device.mac.data(), 6));
    EXPECT_EQ(info.ipAddress, *device.ipAddress);
    EXPECT_EQ(info.subnetMask, *device.subnetMask);
    EXPECT_EQ(info.gatewayAddress, *device.gatewayAddress);
    EXPECT_EQ(info.dnsAddress, *device.dnsAddress);
    EXPECT_EQ(info.dhcpEnabled, 1);
    EXPECT_EQ(info.radaZaduPort, *device.radaZaduPort);
    EXPECT_EQ(std::string(info.hostName), *device.hostName);
    EXPECT_EQ(std::string(info.domain), *device.domain);
    EXPECT_EQ(info.hardwareType, *device.hardwareType);
    EXPECT_EQ(info.hardwareRevision, *device.hardwareRevision);
    EXPECT_EQ(std::string(info.firmwareRevision), *device.firmwareRevision);
    EXPECT_EQ(std::string(info.productName), *device.productName);
    EXPECT_EQ(info.portCount, *device.portCount);
    EXPECT_EQ(info.advisory, *device.advisory);
    // Compared by length and not as a C string, so a zero byte in the data wouldn't end the
    // comparison early.
    EXPECT_EQ(std::vector<uint8_t>(info.ext224Data, info.ext224Data + info.ext224Length), *device.ext224);
    EXPECT_EQ(info.ext225, *device.ext225);
    EXPECT_EQ(info.ext227, *device.ext227);
    EXPECT_EQ(info.ext228, *device.ext228);
    EXPECT_EQ(std::vector<uint8_t>(info.ext229Data, info.ext229Data + info.ext229Length), *device.ext229);
    EXPECT_EQ(info.ext230, *device.ext230);
    ADDPClose(h);
  }
}

TEST(SimulatorWithLibrary, CommandsRoundTripWithResultCodeAndMessage) {
  Simulator simulator;
  DeviceConfig device = MakeFullDevice(1, "right");
  // Sets what a refusal carries: the result becomes the return value of the library call, while
  // the error code and the message are fetched from the handle afterwards.
  device.refusalResult = 1;
  device.refusalErrorCode = 5;
  device.refusalMessage = "Wrong root password";
  device.rebootSilence = 500ms;
  simulator.AddDevice(device);
  std::string why;
  ASSERT_TRUE(simulator.Start(&why)) << why;
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ASSERT_NE(h, nullptr);
  MacAddress mac;
  std::memcpy(mac.bytes, device.mac.data(), 6);
  char message[256];

  EXPECT_EQ(ADDPSetDHCP(h, &mac, 1, "wrong"), 1);
  EXPECT_EQ(ADDPGetLastError(h), 5);
  ADDPGetLastErrorMessage(h, message, sizeof message);
  EXPECT_STREQ(message, "Wrong root password");

  EXPECT_EQ(ADDPSetNetwork(h, &mac, inet_addr("10.7.7.7"), inet_addr("255.255.255.0"), inet_addr("10.7.7.1"), "right"),
            0);
  // A successful call must clear the 5 left by the refusal before it.
  EXPECT_EQ(ADDPGetLastError(h), 0);
  EXPECT_EQ(simulator.Device(device.mac)->ipAddress, inet_addr("10.7.7.7"));
  // Setting a fixed address leaves DHCP off in the device.
  EXPECT_EQ(simulator.Device(device.mac)->dhcpEnabled, 0);

  EXPECT_EQ(ADDPRebootDevice(h, &mac, "right"), 0);
  ADDPDeviceInfo info{};
  // The device ignores requests for 500 ms after the reboot command, and the library reports the
  // missing answer as -2.
  EXPECT_EQ(ADDPGetDeviceInfo(h, &mac, &info), -2) << "silent while rebooting";
  // 600 ms outlasts the 500 ms silence even if the call above took no time at all.
  std::this_thread::sleep_for(600ms);
  ASSERT_EQ(ADDPGetDeviceInfo(h, &mac, &info), 0);
  // The address set before the reboot must still be there after it.
  EXPECT_EQ(info.ipAddress, inet_addr("10.7.7.7"));
  EXPECT_EQ(info.dhcpEnabled, 0);
  ADDPClose(h);
}

}  // namespace
}  // namespace devsim
