// wire.cpp - requests, the reply parser, the product table.
#include "wire.h"

#include <algorithm>
#include <cstring>

namespace addp {

namespace {

// Each byte is widened before its shift: a byte of 0x80 or more shifted by 24 as a signed int
// would reach the sign bit. Reading by bytes also works at any alignment and host byte order.
uint32_t ReadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint16_t ReadBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// clang-format off
constexpr ProductRow kProducts[] = {
    {1, "ReriRerure TS 8", 8},
    {2, "ReriRerure TS 16", 16},
    {3, "ReriRerure TS 32", 32},
    {4, "ReriRerure TS 16 Rack", 16},
    {5, "ReriRerure II", 16},
    {6, "ReriRerure II Rack", 16},
    {7, "Dazo One RadaZadu", 1},
    {8, "ReriRerure TS 2", 2},
    {9, "ReriRerure TS 4", 4},
    {10, "Dazo One IA RadaZadu", 1},
    {11, "Dazo One TS", 1},
    {12, "ReriRerure TS 2", 2},
    {13, "ReriRerure TS 4", 4},
    {14, "Dazo One SP", 1},
    {15, "Dazo One IA", 1},
    {16, "Dazo One EM", 1},
    {0, "ReriRerure TS 2 MEI", 2},
    {0, "ReriRerure TS 4 MEI", 4},
};
// clang-format on

// A number field: 1, 2 or 4 bytes, unsigned big-endian.
bool ReadNumber(const uint8_t* value, uint8_t length, uint32_t* out) {
  switch (length) {
    case 1: *out = value[0]; return true;
    case 2: *out = ReadBe16(value); return true;
    case 4: *out = ReadBe32(value); return true;
    default: return false;
  }
}

// A text field keeps its first 255 bytes and a NUL.
void StoreText(char (&field)[256], const uint8_t* value, uint8_t length) {
  // A length byte is at most 255, so the value fits and at least one zero follows it. Clearing the
  // whole rest means a repeated field leaves nothing of the longer text before it.
  const size_t n = std::min<size_t>(length, sizeof field - 1);
  std::memcpy(field, value, n);
  std::memset(field + n, 0, sizeof field - n);
}

// Handles one field of a reply; false when its length does not fit its form.
// Types that are not handled are ignored.
bool HandleField(uint8_t type, const uint8_t* value, uint8_t length, ADDPAnswer* answer) {
  // The helpers below set a presence bit only after storing the value, so a field of a wrong
  // length leaves both untouched. The switch picks the helper, the destination and the word that
  // holds the bit.
  ADDPDeviceInfo& info = answer->info;
  uint32_t number = 0;
  // Addresses are copied as they arrive, not converted like the number fields, so they stay in
  // network byte order in memory.
  auto ipv4 = [&](uint32_t* field, uint32_t bit) {
    if (length != 4) return false;
    std::memcpy(field, value, 4);
    info.presentFields |= bit;
    return true;
  };
  // Any length ReadNumber takes is accepted and the low byte kept: the two bytes 01 10 store 0x10,
  // or 16.
  auto num8 = [&](uint8_t* field, uint32_t* bits, uint32_t bit) {
    if (!ReadNumber(value, length, &number)) return false;
    *field = static_cast<uint8_t>(number);
    *bits |= bit;
    return true;
  };
  auto num16 = [&](uint16_t* field, uint32_t* bits, uint32_t bit) {
    if (!ReadNumber(value, length, &number)) return false;
    *field = static_cast<uint16_t>(number);
    *bits |= bit;
    return true;
  };
  // No length is refused here; a field of length 0 stores an empty text and still counts as
  // present.
  auto text = [&](char(&field)[256], uint32_t* bits, uint32_t bit) {
    StoreText(field, value, length);
    *bits |= bit;
    return true;
  };
  // Extension fields are marked twice: extBit says which one came, ADDP_FIELD_EXTENSION that at
  // least one did.
  auto ext16 = [&](uint16_t* field, uint32_t extBit) {
    if (!num16(field, &info.extensionFields, extBit)) return false;
    info.presentFields |= ADDP_FIELD_EXTENSION;
    return true;
  };
  auto extBytes = [&](uint8_t* lengthField, uint8_t* data, size_t limit, uint32_t extBit) {
    // A value longer than the array is cut, not refused, and the stored length is the number of
    // bytes kept.
    const size_t n = std::min<size_t>(length, limit);
    std::memcpy(data, value, n);
    std::memset(data + n, 0, limit - n);
    *lengthField = static_cast<uint8_t>(n);
    info.extensionFields |= extBit;
    info.presentFields |= ADDP_FIELD_EXTENSION;
    return true;
  };

  switch (type) {
    case 1:
      if (length != 6) return false;
      std::memcpy(info.macAddress, value, 6);
      info.presentFields |= ADDP_FIELD_MAC;
      return true;
    case 2: return ipv4(&info.ipAddress, ADDP_FIELD_IP);
    case 3: return ipv4(&info.subnetMask, ADDP_FIELD_MASK);
    case 4: return text(info.hostName, &info.presentFields, ADDP_FIELD_HOST_NAME);
    case 5: return text(info.domain, &info.presentFields, ADDP_FIELD_DOMAIN);
    case 6: return num8(&info.hardwareType, &info.presentFields, ADDP_FIELD_HW_TYPE);
    case 7: return num8(&info.hardwareRevision, &info.presentFields, ADDP_FIELD_HW_REVISION);
    case 8: return text(info.firmwareRevision, &info.presentFields, ADDP_FIELD_FW_REVISION);
    // Types 9, 10 and 17 belong to the command reply, so their bits go to replyBits and not into
    // the device record.
    case 9: return text(answer->resultMessage, &answer->replyBits, kReplyMessage);
    case 10: return num8(&answer->result, &answer->replyBits, kReplyResult);
    case 11: return ipv4(&info.gatewayAddress, ADDP_FIELD_GATEWAY);
    case 12: return num16(&info.advisory, &info.presentFields, ADDP_FIELD_ADVISORY);
    case 13: return text(info.productName, &info.presentFields, ADDP_FIELD_PRODUCT_NAME);
    case 14: return num16(&info.radaZaduPort, &info.presentFields, ADDP_FIELD_RADAZADU_PORT);
    case 15: return ipv4(&info.dnsAddress, ADDP_FIELD_DNS);
    case 16: return num8(&info.dhcpEnabled, &info.presentFields, ADDP_FIELD_DHCP);
    case 17: return num8(&answer->errorCode, &answer->replyBits, kReplyErrorCode);
    case 18: return num8(&info.portCount, &info.presentFields, ADDP_FIELD_PORT_COUNT);
    case 224: return extBytes(&info.ext224Length, info.ext224Data, sizeof info.ext224Data, ADDP_EXT_224);
    case 225: return ext16(&info.ext225, ADDP_EXT_225);
    case 227: return ext16(&info.ext227, ADDP_EXT_227);
    case 228: return ext16(&info.ext228, ADDP_EXT_228);
    case 229: return extBytes(&info.ext229Length, info.ext229Data, sizeof info.ext229Data, ADDP_EXT_229);
    case 230: return ext16(&info.ext230, ADDP_EXT_230);
    default: return true;
  }
}

// Supplies a missing product name from the hardware type, then a missing
// port count from the product name.
void CompleteProductData(ADDPDeviceInfo* info) {
  // The name has to come first, because the port count is looked up by name. Hardware type 2
  // without a name gives "ReriRerure TS 16", and that name then gives 16 ports.
  if ((info->presentFields & ADDP_FIELD_PRODUCT_NAME) == 0 && (info->presentFields & ADDP_FIELD_HW_TYPE) != 0) {
    for (const ProductRow& row : kProducts) {
      if (row.hardwareType == info->hardwareType) {
        StoreText(info->productName, reinterpret_cast<const uint8_t*>(row.productName),
                  static_cast<uint8_t>(std::strlen(row.productName)));
        info->presentFields |= ADDP_FIELD_PRODUCT_NAME;
        break;
      }
    }
  }
  if ((info->presentFields & ADDP_FIELD_PORT_COUNT) == 0 && (info->presentFields & ADDP_FIELD_PRODUCT_NAME) != 0) {
    for (const ProductRow& row : kProducts) {
      // The match is exact, and it also serves names the device sent itself. Names that stand in
      // two rows have the same port count in both, so the first hit is enough.
      if (std::strcmp(row.productName, info->productName) == 0) {
        info->portCount = row.portCount;
        info->presentFields |= ADDP_FIELD_PORT_COUNT;
        break;
      }
    }
  }
}

}  // namespace

bool IsAllDevices(const MacAddress& mac) { return std::memcmp(mac.bytes, kAllDevices.bytes, 6) == 0; }

void PrepareAnswer(ADDPAnswer* answer, uint32_t magic) {
  // Clears the presence bits too, so an answer can be reused without showing fields of an earlier
  // reply.
  std::memset(answer, 0, sizeof *answer);
  answer->info.size = ADDP_DEVICE_INFO_SIZE;
  answer->info.version = ADDP_DEVICE_INFO_VERSION;
  answer->info.vendorId = magic;
  answer->info.extensionSize = ADDP_EXTENSION_SIZE;
}

std::span<const ProductRow> ProductTable() { return kProducts; }

int PasswordLength(const char* password) {
  if (password == nullptr) return -1;
  // Looks at one byte more than the limit, which is enough to tell a password that is too long
  // without reading on. An empty password is valid and gives 0.
  const size_t n = strnlen(password, ADDP_MAX_PASSWORD + 1);
  return n > ADDP_MAX_PASSWORD ? -1 : static_cast<int>(n);
}

// Wipes the whole buffer, not just size_ bytes: a longer request built earlier may have left
// password bytes beyond the current end.
Request::~Request() { platform::SecureWipe(bytes_, sizeof bytes_); }

void Request::Put(const void* data, size_t size) {
  // There is no bounds check here. The builders keep within bytes_ by checking the password first;
  // the largest request, 8 + 19 + ADDP_MAX_PASSWORD bytes, fills it exactly.
  std::memcpy(bytes_ + size_, data, size);
  size_ += size;
}

void Request::Header(uint32_t magic, uint16_t operation, size_t payloadLength) {
  // Starts the datagram over, so this must come before any other Put. payloadLength excludes the
  // header and must equal what the builder appends afterwards.
  size_ = 0;
  const uint8_t header[kHeaderSize] = {
      static_cast<uint8_t>(magic >> 24),        static_cast<uint8_t>(magic >> 16),
      static_cast<uint8_t>(magic >> 8),         static_cast<uint8_t>(magic),
      static_cast<uint8_t>(operation >> 8),     static_cast<uint8_t>(operation),
      static_cast<uint8_t>(payloadLength >> 8), static_cast<uint8_t>(payloadLength),
  };
  Put(header, sizeof header);
}

bool Request::AppendPassword(const char* password) {
  // The password goes out as a length byte and its bytes, without the NUL. It is measured again
  // here, so it must not change after the builder has put its length in the header.
  const int n = PasswordLength(password);
  if (n < 0) return false;
  const uint8_t length = static_cast<uint8_t>(n);
  Put(&length, 1);
  Put(password, length);
  return true;
}

void Request::BuildDiscovery(uint32_t magic, const MacAddress& target) {
  Header(magic, kOpDiscovery, 6);
  Put(target.bytes, 6);
}

bool Request::BuildSetNetwork(uint32_t magic, const MacAddress& target, uint32_t ipAddress, uint32_t subnetMask,
                              uint32_t gateway, const char* password) {
  const int n = PasswordLength(password);
  if (n < 0) return false;
  // The 19 is three addresses of 4 bytes, 6 of MAC and the password's length byte. A 4-byte
  // password makes a payload of 23 and a datagram of 31.
  Header(magic, kOpSetNetwork, static_cast<size_t>(n) + 19);
  // The addresses are copied as they lie in memory, the same form in which replies are stored.
  Put(&ipAddress, 4);
  Put(&subnetMask, 4);
  Put(&gateway, 4);
  Put(target.bytes, 6);
  return AppendPassword(password);
}

bool Request::BuildReboot(uint32_t magic, const MacAddress& target, const char* password) {
  const int n = PasswordLength(password);
  if (n < 0) return false;
  Header(magic, kOpReboot, static_cast<size_t>(n) + 7);
  Put(target.bytes, 6);
  return AppendPassword(password);
}

bool Request::BuildDhcp(uint32_t magic, const MacAddress& target, uint32_t enable, const char* password) {
  const int n = PasswordLength(password);
  if (n < 0) return false;
  Header(magic, kOpDhcp, static_cast<size_t>(n) + 8);
  // Only the low byte is sent, and it goes before the MAC address; with the password's length byte
  // that makes the 8 above.
  const uint8_t low = static_cast<uint8_t>(enable);
  Put(&low, 1);
  Put(target.bytes, 6);
  return AppendPassword(password);
}

bool ParseDatagram(uint32_t magic, std::span<const uint8_t> datagram, uint16_t expectedOperation, ADDPAnswer* answer) {
  PrepareAnswer(answer, magic);
  const uint8_t* p = datagram.data();
  // Must precede the header reads; an empty datagram ends here as well.
  if (datagram.size() < kHeaderSize) return false;
  if (ReadBe32(p) != magic || ReadBe16(p + 4) != expectedOperation) return false;

  // The smaller end wins: in a 50-byte datagram a claimed payload of 100 ends at 50, while one of
  // 10 ends at 18 and the bytes after it are ignored.
  const size_t end = std::min(kHeaderSize + ReadBe16(p + 6), datagram.size());
  bool valid = true;
  size_t pos = kHeaderSize;
  while (pos + 2 <= end) {
    const uint8_t type = p[pos];
    const uint8_t length = p[pos + 1];
    // Ending here is no failure: the fields read so far stand and valid keeps its value.
    if (pos + 2 + length > end) break;  // the value runs past the end
    // The call stands left of && so that later fields are still stored after a bad one, although
    // the answer is then refused.
    valid = HandleField(type, p + pos + 2, length, answer) && valid;
    // Moves on by at least 2, so a field of length 0 cannot stall the loop.
    pos += 2u + length;
  }
  // Runs after the walk so that a name or port count from the device wins wherever it stood in the
  // reply.
  if (magic == ADDP_MAGIC_DAZO) CompleteProductData(&answer->info);
  return valid;
}

bool AnswerMatches(const ADDPAnswer& answer, const MacAddress& target) {
  // Required even when target is the all-ones address: a reply without a MAC address matches
  // nothing.
  if ((answer.info.presentFields & ADDP_FIELD_MAC) == 0) return false;
  return IsAllDevices(target) || std::memcmp(answer.info.macAddress, target.bytes, 6) == 0;
}

int ReceiveAnswer(platform::Socket socket, uint32_t magic, uint16_t expectedOperation, const MacAddress& target,
                  ADDPAnswer* answer) {
  uint8_t buffer[kReceiveBufferSize];
  platform::ReceivedDatagram received;
  if (platform::UdpReceiveBatch(socket, buffer, sizeof buffer, 1, &received) != 1) return -1;
  if (received.truncated || received.length == 0) return -1;
  // From here on a failure can leave answer partly filled, so callers may use it only after a
  // return of 0.
  if (!ParseDatagram(magic, std::span<const uint8_t>(buffer, received.length), expectedOperation, answer)) return -1;
  if (!AnswerMatches(*answer, target)) return -1;
  uint32_t local = 0;
  if (!platform::UdpLocalAddress(socket, &local)) return -1;
  answer->info.interfaceAddress = local;
  return 0;
}

}  // namespace addp
