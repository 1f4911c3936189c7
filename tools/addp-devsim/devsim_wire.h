// devsim_wire.h - the simulator's own reading and writing of ADDP datagrams.
//
// The simulator plays the device side of the wire and shares no code with the
// client library, so a fault in either side's encoder or decoder shows up as
// a disagreement between the two in the tests.
//
// All multi-byte header fields and numbers travel big-endian. IPv4 values are
// kept in network byte order (as the 4 bytes travel, first octet first in
// memory), the same as in ADDPDeviceInfo.
#ifndef ADDP_DEVSIM_WIRE_H
#define ADDP_DEVSIM_WIRE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devsim.h"

namespace devsim::wire {

inline constexpr uint32_t kMagic = 0x44415A4Fu;  // "DAZO"
inline constexpr uint16_t kPort = 2362;
inline constexpr const char* kGroup = "224.0.5.128";
inline constexpr size_t kHeaderSize = 8;
inline constexpr size_t kMaxPassword = 255;

enum Operation : uint16_t {
  kDiscovery = 1,
  kDiscoveryReply = 2,
  kSetNetwork = 3,
  kSetNetworkReply = 4,
  kReboot = 5,
  kRebootReply = 6,
  kSetDhcp = 7,
  kSetDhcpReply = 8,
};

// Reply field types.
enum Field : uint8_t {
  kFieldMac = 1,
  kFieldIp = 2,
  kFieldMask = 3,
  kFieldHostName = 4,
  kFieldDomain = 5,
  kFieldHardwareType = 6,
  kFieldHardwareRevision = 7,
  kFieldFirmware = 8,
  kFieldResultMessage = 9,
  kFieldResult = 10,
  kFieldGateway = 11,
  kFieldAdvisory = 12,
  kFieldProductName = 13,
  kFieldRadaZaduPort = 14,
  kFieldDns = 15,
  kFieldDhcp = 16,
  kFieldErrorCode = 17,
  kFieldPortCount = 18,
  kFieldExt224 = 224,
  kFieldExt225 = 225,
  kFieldExt227 = 227,
  kFieldExt228 = 228,
  kFieldExt229 = 229,
  kFieldExt230 = 230,
};

inline constexpr Mac kAllDevices = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A request as a device reads it. Fields that the operation does not carry
// stay zero / empty.
struct Request {
  uint32_t magic = 0;
  uint16_t operation = 0;
  Mac target{};
  uint32_t ipAddress = 0;   // operation 3, network byte order
  uint32_t subnetMask = 0;  // operation 3
  uint32_t gateway = 0;     // operation 3
  uint8_t enable = 0;       // operation 7
  std::string password;     // operations 3, 5, 7
};

// Reads a request. The payload length in the header must match the bytes
// that follow it, and the payload must have exactly the layout of its
// operation (a password length that disagrees with the payload length is
// refused). Replies (even operations) and unknown operations are refused.
// On refusal returns nullopt and, if why is given, a short reason.
std::optional<Request> ParseRequest(std::span<const uint8_t> datagram, std::string* why = nullptr);

// Request builders, for tests and the raw round-trip benchmark. The password
// is cut to 255 bytes.
std::vector<uint8_t> EncodeDiscovery(const Mac& target, uint32_t magic = kMagic);
std::vector<uint8_t> EncodeSetNetwork(const Mac& target, uint32_t ip, uint32_t mask, uint32_t gateway,
                                      std::string_view password, uint32_t magic = kMagic);
std::vector<uint8_t> EncodeReboot(const Mac& target, std::string_view password, uint32_t magic = kMagic);
std::vector<uint8_t> EncodeSetDhcp(const Mac& target, uint8_t enable, std::string_view password,
                                   uint32_t magic = kMagic);

// Writes a reply: header, then type-length-value fields. Texts and byte
// strings longer than 255 bytes are cut to 255 (the length is one byte).
class ReplyWriter {
 public:
  explicit ReplyWriter(uint16_t operation, uint32_t magic = kMagic);
  void Bytes(uint8_t type, std::span<const uint8_t> value);
  void Text(uint8_t type, std::string_view value);
  void Ipv4(uint8_t type, uint32_t networkOrder);
  // An unsigned number, big-endian, in width bytes (1, 2 or 4; the
  // simulator can also write 3 to spoil a reply).
  void Number(uint8_t type, uint32_t value, int width);
  // Fills in the payload length and hands out the datagram.
  std::vector<uint8_t> Finish();

 private:
  std::vector<uint8_t> out_;
};

// Builds the discovery reply (operation 2) describing a device, with every
// field the configuration holds, spoiled as its Malformed setting says.
std::vector<uint8_t> EncodeDeviceReply(const DeviceConfig& device);

// Builds a command reply (operation 4, 6 or 8): the MAC field, the result,
// and the error code and message when given.
struct CommandResult {
  uint8_t result = 0;
  std::optional<uint8_t> errorCode;
  std::optional<std::string> message;
};
std::vector<uint8_t> EncodeCommandReply(uint16_t operation, const Mac& mac, const CommandResult& outcome,
                                        Malformed malformed, bool wideNumbers);

// Spoils a finished reply in place, as a faulty device would.
void Spoil(std::vector<uint8_t>& datagram, Malformed how);

// A reply as read back: the header and the raw fields in order. Used by the
// simulator's tests and by the raw round-trip benchmark.
struct ReplyField {
  uint8_t type = 0;
  std::vector<uint8_t> value;
};
struct Reply {
  uint32_t magic = 0;
  uint16_t operation = 0;
  uint16_t payloadLength = 0;
  std::vector<ReplyField> fields;
  const ReplyField* Find(uint8_t type) const;
  std::optional<uint32_t> NumberOf(uint8_t type) const;  // widths 1, 2, 4
  std::optional<std::string> TextOf(uint8_t type) const;
};
// Strict: refuses a datagram shorter than its header, a payload length that
// does not match the datagram, and a field that runs past the payload.
std::optional<Reply> ParseReply(std::span<const uint8_t> datagram, std::string* why = nullptr);

// Text forms used by the device file, the command-line program and the logs.
std::string FormatMac(const Mac& mac);
std::optional<Mac> ParseMac(std::string_view text);  // "02:4F:4B:01:02:03" or with '-'
std::string FormatIpv4(uint32_t networkOrder);
std::optional<uint32_t> ParseIpv4(std::string_view text);  // dotted quad, network order

// Bytes a datagram of this many UDP payload bytes takes on an Ethernet
// wire: UDP (8) and IPv4 (20) headers, Ethernet header (14) and FCS (4),
// padded to the 64-byte minimum frame, plus preamble (8) and the
// inter-frame gap (12).
uint64_t WireBytes(size_t udpPayload);

}  // namespace devsim::wire

#endif  // ADDP_DEVSIM_WIRE_H
