// wire.h - the bytes the library sends and receives: requests, the parser
// of replies, the product table and "receive one answer".
#ifndef ADDP_WIRE_H
#define ADDP_WIRE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "addp.h"
#include "platform/platform.h"

namespace addp {

// Operations (header field 2).
enum Operation : uint16_t {
  kOpDiscovery = 1,
  kOpDiscoveryReply = 2,
  kOpSetNetwork = 3,
  kOpSetNetworkReply = 4,
  kOpReboot = 5,
  kOpRebootReply = 6,
  kOpDhcp = 7,
  kOpDhcpReply = 8,
};

inline constexpr size_t kHeaderSize = 8;
// The largest datagram that is read; a larger one is rejected.
inline constexpr size_t kReceiveBufferSize = 1456;
// The largest request: set network with a 255-byte password.
inline constexpr size_t kMaxRequestSize = kHeaderSize + 19 + ADDP_MAX_PASSWORD;

inline constexpr MacAddress kAllDevices = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
bool IsAllDevices(const MacAddress& mac);

// Bits of ADDPAnswer::replyBits.
enum : uint32_t {
  kReplyResult = 0x01,
  kReplyErrorCode = 0x02,
  kReplyMessage = 0x04,
};

// What a reply is read into: the device record, then the command reply's
// data, which never leaves the library.
struct ADDPAnswer {
  ADDPDeviceInfo info;
  uint32_t replyBits;
  uint8_t result;
  uint8_t errorCode;
  char resultMessage[256];
};

// Zeroes the answer and sets size, version, vendorId (= magic) and
// extensionSize.
void PrepareAnswer(ADDPAnswer* answer, uint32_t magic);

// A request datagram. It may hold a password, so it wipes itself when it
// goes out of scope.
class Request {
 public:
  Request() = default;
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  const uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }

  // Each builder returns false (and leaves the request empty) for a null
  // password or one longer than ADDP_MAX_PASSWORD bytes.
  void BuildDiscovery(uint32_t magic, const MacAddress& target);
  bool BuildSetNetwork(uint32_t magic, const MacAddress& target, uint32_t ipAddress, uint32_t subnetMask,
                       uint32_t gateway, const char* password);
  bool BuildReboot(uint32_t magic, const MacAddress& target, const char* password);
  bool BuildDhcp(uint32_t magic, const MacAddress& target, uint32_t enable, const char* password);

 private:
  void Header(uint32_t magic, uint16_t operation, size_t payloadLength);
  bool AppendPassword(const char* password);
  void Put(const void* data, size_t size);

  uint8_t bytes_[kMaxRequestSize] = {};
  size_t size_ = 0;
};

// Length of a password, or -1 when it is null or longer than
// ADDP_MAX_PASSWORD bytes.
int PasswordLength(const char* password);

// One row of the product table.
struct ProductRow {
  uint8_t hardwareType;
  const char* productName;
  uint8_t portCount;
};
std::span<const ProductRow> ProductTable();

// Parses one received datagram into a freshly prepared answer. Accepts it
// when the magic and the operation are the expected ones and every field of
// a handled type has a valid length. Only the bytes received are read: a
// payload length that reaches past the datagram counts as ending with it,
// and a field that runs past the end ends the walk. With the magic "DAZO"
// the product table supplies a missing product name and port count.
bool ParseDatagram(uint32_t magic, std::span<const uint8_t> datagram, uint16_t expectedOperation, ADDPAnswer* answer);

// Whether a parsed answer is one from target: it carries a MAC address, and
// that address is target's unless target is the all-ones address.
bool AnswerMatches(const ADDPAnswer& answer, const MacAddress& target);

// Receives one answer from socket: reads one datagram, parses it, checks
// it against target and stores the socket's local address in
// interfaceAddress. 0 when an answer was accepted; -1 when nothing was
// waiting, the datagram was rejected or the local address is unknown.
int ReceiveAnswer(platform::Socket socket, uint32_t magic, uint16_t expectedOperation, const MacAddress& target,
                  ADDPAnswer* answer);

}  // namespace addp

#endif  // ADDP_WIRE_H
