// devsim.h - a simulator of ADDP devices, for tests, benchmarks and demos.
//
// One Simulator plays any number of devices on one UDP socket bound to the
// protocol port (2362) and joined to the ADDP multicast group on every IPv4
// interface of the network namespace it runs in (or of the namespace named by
// SimulatorOptions::netnsPath). It answers discovery for the all-ones address
// and for each device's own MAC, checks the root password of the commands,
// applies set-network and DHCP to the device's state, and goes silent for a
// while after a reboot, as a device does.
//
// It never runs on a real network: tests, benchmarks and the command-line
// program start it inside a network namespace made by the test bench.
#ifndef ADDP_DEVSIM_H
#define ADDP_DEVSIM_H

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

using Mac = std::array<uint8_t, 6>;

// How a device spoils its replies, for tests of the client's parser.
enum class Malformed {
  None,
  WrongMagic,      // header magic is not "DAZO"
  WrongOperation,  // reply operation is not the expected one
  BadFieldLength,  // a number field of length 3
  Truncated,       // the payload length says more than is sent
  NoMacField,      // the MAC field (type 1) is left out
};

// One simulated device. Addresses are in network byte order, as in
// ADDPDeviceInfo. A field left empty (std::nullopt) is not sent at all.
struct DeviceConfig {
  Mac mac{};
  std::optional<uint32_t> ipAddress;
  std::optional<uint32_t> subnetMask;
  std::optional<uint32_t> gatewayAddress;
  std::optional<uint32_t> dnsAddress;
  std::optional<uint8_t> dhcpEnabled;
  std::optional<std::string> hostName;
  std::optional<std::string> domain;
  std::optional<uint8_t> hardwareType;
  std::optional<uint8_t> hardwareRevision;
  std::optional<std::string> firmwareRevision;
  std::optional<std::string> productName;
  std::optional<uint16_t> radaZaduPort;
  std::optional<uint8_t> portCount;
  std::optional<uint16_t> advisory;
  std::optional<std::vector<uint8_t>> ext224;
  std::optional<uint16_t> ext225;
  std::optional<uint16_t> ext227;
  std::optional<uint16_t> ext228;
  std::optional<std::vector<uint8_t>> ext229;
  std::optional<uint16_t> ext230;

  // The device's root password. Commands carrying another one are refused
  // with refusalResult / refusalErrorCode / refusalMessage.
  std::string password;
  uint8_t refusalResult = 1;
  uint8_t refusalErrorCode = 1;
  std::string refusalMessage = "Invalid password";
  // Message field (type 9) of a successful command reply; nullopt: none sent.
  std::optional<std::string> successMessage = std::string("Operation successful");

  // Behaviour knobs.
  std::chrono::milliseconds replyDelay{0};        // before every reply
  bool noReply = false;                           // never answers anything
  bool noCommandReply = false;                    // applies commands but never answers them
  int duplicateReplies = 0;                       // extra copies of every reply
  Malformed malformed = Malformed::None;          // spoils every reply
  std::chrono::milliseconds rebootSilence{3000};  // silent after a reboot
  int answerDiscoveryAfter = 0;                   // ignore the first N unicast discovery requests
  bool wideNumbers = false;                       // send every number field as 4 bytes
};

// The password of a factory-fresh device: the default of the simulated
// devices when neither a device file nor a flag gives one.
inline constexpr const char* kFactoryPassword = "mxqe";

// A device with every field of the reply table filled, extension fields
// included, for index i (distinct MAC, IP and host name per index).
DeviceConfig MakeFullDevice(uint32_t index, const std::string& password);

// A request the simulator received, for tests that look at the wire.
struct ReceivedRequest {
  uint16_t operation = 0;
  Mac target{};                                      // the target MAC of the payload
  uint32_t localAddress = 0;                         // network byte order: the interface it came in on
  uint32_t sourceAddress = 0;                        // network byte order: the sender
  uint16_t sourcePort = 0;                           // host order
  std::chrono::steady_clock::time_point received{};  // when it arrived
  std::vector<uint8_t> datagram;                     // the whole datagram as received
};

struct SimulatorOptions {
  // Path of a network namespace (e.g. "/run/netns/addp-dev1") whose
  // interfaces the simulator joins and answers on; empty: the current one.
  std::string netnsPath;
  // Port to listen on (tests may use another one only if the client does).
  uint16_t port = 2362;
  // Pace replies of a discovery burst to this many bits per second
  // (0: as fast as the socket takes them).
  uint64_t paceBitsPerSecond = 0;
  // Discovery replies sent from a source address of their own per device,
  // as real devices send them: when the request came in on loopback, device
  // k (in MAC order) answers from 127.1.0.0 + k + 1. A receiver that spreads
  // datagrams by their source is then measured as it meets a real burst.
  // Elsewhere, and for command replies, the socket's own address is used.
  bool sourcePerDevice = false;
  // Requests() keeps at most this many (the oldest go first); RequestCount()
  // counts them all.
  size_t requestLogLimit = 100000;
  // Called on the simulator's thread for every datagram that arrives, before
  // it is answered (for the command-line program's log). Must not call back
  // into the simulator.
  std::function<void(const ReceivedRequest&)> onRequest;
};

class Simulator {
 public:
  explicit Simulator(SimulatorOptions options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds, joins the group on every interface and starts answering on a
  // thread of its own. False with a reason on failure.
  bool Start(std::string* error = nullptr);
  void Stop();

  // Devices may be added, changed and read while the simulator runs.
  void AddDevice(const DeviceConfig& device);
  bool UpdateDevice(const Mac& mac, const std::function<void(DeviceConfig&)>& change);
  std::optional<DeviceConfig> Device(const Mac& mac) const;
  size_t DeviceCount() const;

  // What arrived so far, and how many replies went out.
  std::vector<ReceivedRequest> Requests() const;
  size_t RequestCount(uint16_t operation) const;
  void ClearRequests();  // forgets the log and the counts
  uint64_t RepliesSent() const;
  // Time the last reply of the most recent discovery burst was sent.
  std::chrono::steady_clock::time_point LastReplySent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devsim

#endif  // ADDP_DEVSIM_H
