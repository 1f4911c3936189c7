/*
 * Formats raw device-record values as display strings, each function returning a new std::string.
 */
#include "WizardText.h"

#include <cstdio>
#include <cstring>

namespace wizard {

std::string FormatMac(const uint8_t mac[6]) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

std::string DottedDecimal(uint32_t network) {
  uint8_t b[4];
  // Copying keeps memory order on any host: bytes C0 A8 01 0A give 192.168.1.10.
  std::memcpy(b, &network, 4);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

std::string RecordText(const char* field, size_t size) {
  const void* end = std::memchr(field, '\0', size);
  // With no NUL within size bytes, the whole field is taken.
  return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

}  // namespace wizard
