// A host with two interfaces and one device behind each (scripts/netns-two):
// a command first locates its device with a discovery for the device's MAC
// on both interfaces, then goes out only on the interface where the device
// answered. The simulators' request logs show what went where.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "addp.h"
#include "devsim.h"
#include "netguard.h"
#include "devsim_wire.h"

namespace {

using devsim::DeviceConfig;
using devsim::Mac;
using devsim::ReceivedRequest;
namespace wire = devsim::wire;

MacAddress ToMac(const Mac& m) {
  MacAddress out;
  std::memcpy(out.bytes, m.data(), 6);
  return out;
}

class TwoInterfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the bench makes network namespaces (scripts/netns-two)";
    const char* dev0 = std::getenv("ADDP_NETNS_DEV0");
    const char* dev1 = std::getenv("ADDP_NETNS_DEV1");
    if (!dev0 || !dev1)
      GTEST_SKIP() << "not inside the two-interface bench: run it as scripts/netns-two "
                   << "<this test>";
    std::string why;
    ASSERT_TRUE(RequireIsolatedNetwork(&why)) << why;
    host0_ = inet_addr(std::getenv("ADDP_NETNS_HOST_ADDR0"));
    host1_ = inet_addr(std::getenv("ADDP_NETNS_HOST_ADDR1"));

    a_ = devsim::MakeFullDevice(0xA, "pw-a");
    b_ = devsim::MakeFullDevice(0xB, "pw-b");
    devsim::SimulatorOptions options;
    options.netnsPath = dev0;
    simA_ = std::make_unique<devsim::Simulator>(options);
    options.netnsPath = dev1;
    simB_ = std::make_unique<devsim::Simulator>(options);
    simA_->AddDevice(a_);
    simB_->AddDevice(b_);
    ASSERT_TRUE(simA_->Start(&why)) << why;
    ASSERT_TRUE(simB_->Start(&why)) << why;
    handle_ = ADDPOpen(ADDP_MAGIC_DAZO);
    ASSERT_NE(handle_, nullptr);
  }

  void TearDown() override {
    if (handle_) ADDPClose(handle_);
  }

  uint32_t host0_ = 0, host1_ = 0;
  DeviceConfig a_, b_;
  std::unique_ptr<devsim::Simulator> simA_, simB_;
  ADDPHandle handle_ = nullptr;
};

TEST_F(TwoInterfaceTest, CommandGoesOnlyWhereTheDeviceAnsweredTheLocateStep) {
  const MacAddress b = ToMac(b_.mac);
  ASSERT_EQ(ADDPRebootDevice(handle_, &b, "pw-b"), 0);

  // Device A's side heard the locate discovery for B, and nothing else.
  // A does not answer it, so the command may return before A's simulator
  // has logged it: give it a moment.
  for (int i = 0; i < 200 && simA_->Requests().empty(); ++i) usleep(5000);
  usleep(50000);  // and time for anything else that might still come
  const auto heardA = simA_->Requests();
  ASSERT_EQ(heardA.size(), 1u);
  EXPECT_EQ(heardA[0].operation, wire::kDiscovery);
  EXPECT_EQ(heardA[0].target, b_.mac);
  EXPECT_EQ(heardA[0].sourceAddress, host0_);

  // Device B's side heard the same discovery, then the reboot, both from the
  // host's address on B's network.
  const auto heardB = simB_->Requests();
  ASSERT_EQ(heardB.size(), 2u);
  EXPECT_EQ(heardB[0].operation, wire::kDiscovery);
  EXPECT_EQ(heardB[0].target, b_.mac);
  EXPECT_EQ(heardB[1].operation, wire::kReboot);
  EXPECT_EQ(heardB[1].target, b_.mac);
  EXPECT_EQ(heardB[1].sourceAddress, host1_);
  EXPECT_LE(heardB[0].received, heardB[1].received);
}

TEST_F(TwoInterfaceTest, EachDeviceIsReportedOnItsOwnInterface) {
  const MacAddress a = ToMac(a_.mac), b = ToMac(b_.mac);
  ADDPDeviceInfo info{};
  ASSERT_EQ(ADDPGetDeviceInfo(handle_, &a, &info), 0);
  EXPECT_EQ(info.interfaceAddress, host0_);
  ASSERT_EQ(ADDPGetDeviceInfo(handle_, &b, &info), 0);
  EXPECT_EQ(info.interfaceAddress, host1_);

  ASSERT_EQ(ADDPStartSyncSearchEx(handle_, 300, 3000), 2);
  ADDPDeviceInfo found[4];
  ASSERT_EQ(ADDPGetSearchResults(handle_, found, 4), 2);
  std::set<std::pair<uint8_t, uint32_t>> seen;  // (last MAC byte, interface)
  for (int i = 0; i < 2; ++i) seen.insert({found[i].macAddress[5], found[i].interfaceAddress});
  EXPECT_EQ(seen, (std::set<std::pair<uint8_t, uint32_t>>{{0xA, host0_}, {0xB, host1_}}));
}

TEST_F(TwoInterfaceTest, CommandToADeviceNobodyHasStopsAtTheLocateStep) {
  const MacAddress nobody = ToMac(Mac{0x02, 0x4F, 0x4B, 0xEE, 0xEE, 0xEE});
  EXPECT_EQ(ADDPSetDHCP(handle_, &nobody, 1, "pw"), -1);
  EXPECT_EQ(ADDPGetLastError(handle_), -2);
  for (const auto* sim : {simA_.get(), simB_.get()}) {
    EXPECT_EQ(sim->RequestCount(wire::kDiscovery), 1u);
    EXPECT_EQ(sim->RequestCount(wire::kSetDhcp), 0u);
  }
}

}  // namespace
