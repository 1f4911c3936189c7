#include "devsim_wire.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "mac_text.h"

namespace devsim::wire {
namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
// IPv4 values are held in network byte order: copy their memory bytes.
void PutNetworkOrder(std::vector<uint8_t>& out, uint32_t networkOrder) {
  uint8_t bytes[4];
  std::memcpy(bytes, &networkOrder, 4);
  out.insert(out.end(), bytes, bytes + 4);
}
uint32_t GetNetworkOrder(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool Fail(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

std::vector<uint8_t> Header(uint32_t magic, uint16_t operation) {
  std::vector<uint8_t> out;
  out.reserve(256);
  Put32(out, magic);
  Put16(out, operation);
  Put16(out, 0);
  return out;
}

void SetLength(std::vector<uint8_t>& datagram) {
  const size_t payload = datagram.size() - kHeaderSize;
  datagram[6] = static_cast<uint8_t>(payload >> 8);
  datagram[7] = static_cast<uint8_t>(payload);
}

void PutPassword(std::vector<uint8_t>& out, std::string_view password) {
  const size_t n = std::min(password.size(), kMaxPassword);
  out.push_back(static_cast<uint8_t>(n));
  out.insert(out.end(), password.begin(), password.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

std::optional<Request> ParseRequest(std::span<const uint8_t> d, std::string* why) {
  if (d.size() < kHeaderSize) return Fail(why, "shorter than the header"), std::nullopt;
  Request r;
  r.magic = Get32(d.data());
  r.operation = Get16(d.data() + 4);
  const size_t length = Get16(d.data() + 6);
  if (length != d.size() - kHeaderSize) return Fail(why, "payload length does not match the datagram"), std::nullopt;
  const uint8_t* p = d.data() + kHeaderSize;

  // Reads "target MAC, password length, password" starting at p, where the
  // rest of the payload is exactly that.
  auto targetAndPassword = [&](const uint8_t* q, size_t rest) -> bool {
    if (rest < 7) return Fail(why, "payload too short");
    std::copy(q, q + 6, r.target.begin());
    const size_t n = q[6];
    if (rest != 7 + n) return Fail(why, "password length does not match the payload");
    r.password.assign(reinterpret_cast<const char*>(q + 7), n);
    return true;
  };

  switch (r.operation) {
    case kDiscovery:
      if (length != 6) return Fail(why, "discovery payload is not 6 bytes"), std::nullopt;
      std::copy(p, p + 6, r.target.begin());
      return r;
    case kSetNetwork:
      if (length < 12) return Fail(why, "payload too short"), std::nullopt;
      r.ipAddress = GetNetworkOrder(p);
      r.subnetMask = GetNetworkOrder(p + 4);
      r.gateway = GetNetworkOrder(p + 8);
      if (!targetAndPassword(p + 12, length - 12)) return std::nullopt;
      return r;
    case kReboot:
      if (!targetAndPassword(p, length)) return std::nullopt;
      return r;
    case kSetDhcp:
      if (length < 1) return Fail(why, "payload too short"), std::nullopt;
      r.enable = p[0];
      if (!targetAndPassword(p + 1, length - 1)) return std::nullopt;
      return r;
    default: return Fail(why, "not a request operation"), std::nullopt;
  }
}

std::vector<uint8_t> EncodeDiscovery(const Mac& target, uint32_t magic) {
  auto out = Header(magic, kDiscovery);
  out.insert(out.end(), target.begin(), target.end());
  SetLength(out);
  return out;
}

std::vector<uint8_t> EncodeSetNetwork(const Mac& target, uint32_t ip, uint32_t mask, uint32_t gateway,
                                      std::string_view password, uint32_t magic) {
  auto out = Header(magic, kSetNetwork);
  PutNetworkOrder(out, ip);
  PutNetworkOrder(out, mask);
  PutNetworkOrder(out, gateway);
  out.insert(out.end(), target.begin(), target.end());
  PutPassword(out, password);
  SetLength(out);
  return out;
}

std::vector<uint8_t> EncodeReboot(const Mac& target, std::string_view password, uint32_t magic) {
  auto out = Header(magic, kReboot);
  out.insert(out.end(), target.begin(), target.end());
  PutPassword(out, password);
  SetLength(out);
  return out;
}

std::vector<uint8_t> EncodeSetDhcp(const Mac& target, uint8_t enable, std::string_view password, uint32_t magic) {
  auto out = Header(magic, kSetDhcp);
  out.push_back(enable);
  out.insert(out.end(), target.begin(), target.end());
  PutPassword(out, password);
  SetLength(out);
  return out;
}

ReplyWriter::ReplyWriter(uint16_t operation, uint32_t magic) : out_(Header(magic, operation)) {}

void ReplyWriter::Bytes(uint8_t type, std::span<const uint8_t> value) {
  const size_t n = std::min<size_t>(value.size(), 255);
  out_.push_back(type);
  out_.push_back(static_cast<uint8_t>(n));
  out_.insert(out_.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n));
}

void ReplyWriter::Text(uint8_t type, std::string_view value) {
  Bytes(type, std::span(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
}

void ReplyWriter::Ipv4(uint8_t type, uint32_t networkOrder) {
  uint8_t bytes[4];
  std::memcpy(bytes, &networkOrder, 4);
  Bytes(type, bytes);
}

void ReplyWriter::Number(uint8_t type, uint32_t value, int width) {
  uint8_t bytes[4];
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  Bytes(type, std::span(bytes, static_cast<size_t>(width)));
}

std::vector<uint8_t> ReplyWriter::Finish() {
  SetLength(out_);
  return std::move(out_);
}

void Spoil(std::vector<uint8_t>& d, Malformed how) {
  if (d.size() < kHeaderSize) return;
  switch (how) {
    case Malformed::None:
    case Malformed::NoMacField:  // left out while building
    case Malformed::BadFieldLength: break;
    case Malformed::WrongMagic:
      d[3] ^= 0x20;  // "DAZo"
      break;
    case Malformed::WrongOperation: {
      // The next reply operation round the cycle 2, 4, 6, 8.
      const uint16_t op = Get16(d.data() + 4);
      const uint16_t other = static_cast<uint16_t>(op >= 8 ? 2 : op + 2);
      d[4] = static_cast<uint8_t>(other >> 8);
      d[5] = static_cast<uint8_t>(other);
      break;
    }
    case Malformed::Truncated:
      // The header keeps the full payload length; the last bytes are not sent.
      d.resize(std::max(kHeaderSize, d.size() - std::min<size_t>(d.size() - kHeaderSize, 4)));
      break;
  }
}

std::vector<uint8_t> EncodeDeviceReply(const DeviceConfig& c) {
  ReplyWriter w(kDiscoveryReply);
  const int w8 = c.wideNumbers ? 4 : 1;
  const int w16 = c.wideNumbers ? 4 : 2;
  if (c.malformed == Malformed::BadFieldLength) w.Number(kFieldHardwareRevision, 1, 3);
  if (c.malformed != Malformed::NoMacField) w.Bytes(kFieldMac, c.mac);
  if (c.ipAddress) w.Ipv4(kFieldIp, *c.ipAddress);
  if (c.subnetMask) w.Ipv4(kFieldMask, *c.subnetMask);
  if (c.gatewayAddress) w.Ipv4(kFieldGateway, *c.gatewayAddress);
  if (c.dnsAddress) w.Ipv4(kFieldDns, *c.dnsAddress);
  if (c.dhcpEnabled) w.Number(kFieldDhcp, *c.dhcpEnabled, w8);
  if (c.hostName) w.Text(kFieldHostName, *c.hostName);
  if (c.domain) w.Text(kFieldDomain, *c.domain);
  if (c.hardwareType) w.Number(kFieldHardwareType, *c.hardwareType, w8);
  if (c.hardwareRevision) w.Number(kFieldHardwareRevision, *c.hardwareRevision, w8);
  if (c.firmwareRevision) w.Text(kFieldFirmware, *c.firmwareRevision);
  if (c.productName) w.Text(kFieldProductName, *c.productName);
  if (c.radaZaduPort) w.Number(kFieldRadaZaduPort, *c.radaZaduPort, w16);
  if (c.portCount) w.Number(kFieldPortCount, *c.portCount, w8);
  if (c.advisory) w.Number(kFieldAdvisory, *c.advisory, w16);
  if (c.ext224) w.Bytes(kFieldExt224, *c.ext224);
  if (c.ext225) w.Number(kFieldExt225, *c.ext225, w16);
  if (c.ext227) w.Number(kFieldExt227, *c.ext227, w16);
  if (c.ext228) w.Number(kFieldExt228, *c.ext228, w16);
  if (c.ext229) w.Bytes(kFieldExt229, *c.ext229);
  if (c.ext230) w.Number(kFieldExt230, *c.ext230, w16);
  auto d = w.Finish();
  Spoil(d, c.malformed);
  return d;
}

std::vector<uint8_t> EncodeCommandReply(uint16_t operation, const Mac& mac, const CommandResult& outcome,
                                        Malformed malformed, bool wideNumbers) {
  ReplyWriter w(operation);
  const int w8 = wideNumbers ? 4 : 1;
  if (malformed == Malformed::BadFieldLength) w.Number(kFieldErrorCode, 1, 3);
  if (malformed != Malformed::NoMacField) w.Bytes(kFieldMac, mac);
  w.Number(kFieldResult, outcome.result, w8);
  if (outcome.errorCode) w.Number(kFieldErrorCode, *outcome.errorCode, w8);
  if (outcome.message) w.Text(kFieldResultMessage, *outcome.message);
  auto d = w.Finish();
  Spoil(d, malformed);
  return d;
}

const ReplyField* Reply::Find(uint8_t type) const {
  for (const auto& f : fields)
    if (f.type == type) return &f;
  return nullptr;
}

std::optional<uint32_t> Reply::NumberOf(uint8_t type) const {
  const ReplyField* f = Find(type);
  if (!f || (f->value.size() != 1 && f->value.size() != 2 && f->value.size() != 4)) return std::nullopt;
  uint32_t v = 0;
  for (uint8_t b : f->value) v = v << 8 | b;
  return v;
}

std::optional<std::string> Reply::TextOf(uint8_t type) const {
  const ReplyField* f = Find(type);
  if (!f) return std::nullopt;
  return std::string(f->value.begin(), f->value.end());
}

std::optional<Reply> ParseReply(std::span<const uint8_t> d, std::string* why) {
  if (d.size() < kHeaderSize) return Fail(why, "shorter than the header"), std::nullopt;
  Reply r;
  r.magic = Get32(d.data());
  r.operation = Get16(d.data() + 4);
  r.payloadLength = Get16(d.data() + 6);
  if (r.payloadLength != d.size() - kHeaderSize)
    return Fail(why, "payload length does not match the datagram"), std::nullopt;
  size_t pos = kHeaderSize;
  while (pos < d.size()) {
    if (d.size() - pos < 2) return Fail(why, "field header runs past the payload"), std::nullopt;
    const uint8_t type = d[pos];
    const size_t n = d[pos + 1];
    if (d.size() - pos - 2 < n) return Fail(why, "field value runs past the payload"), std::nullopt;
    r.fields.push_back({type, std::vector<uint8_t>(d.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                                                   d.begin() + static_cast<std::ptrdiff_t>(pos + 2 + n))});
    pos += 2 + n;
  }
  return r;
}

std::string FormatMac(const Mac& mac) { return addpsupport::FormatMac(mac.data()); }

std::optional<Mac> ParseMac(std::string_view text) { return addpsupport::ParseMac(text); }

std::string FormatIpv4(uint32_t networkOrder) {
  char text[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = networkOrder;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  if (text.size() >= INET_ADDRSTRLEN) return std::nullopt;
  char buffer[INET_ADDRSTRLEN] = {};
  std::memcpy(buffer, text.data(), text.size());
  in_addr a{};
  if (inet_pton(AF_INET, buffer, &a) != 1) return std::nullopt;
  return a.s_addr;
}

uint64_t WireBytes(size_t udpPayload) {
  const uint64_t frame = std::max<uint64_t>(14 + 20 + 8 + udpPayload + 4, 64);
  return frame + 8 + 12;
}

}  // namespace devsim::wire
