// resources.cpp - the toolkit-free part of the layer's resources:
// printf-style formats, addresses and the text type (the language choice is
// in languages.cpp).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>

#include "secure_wipe.h"
#include "ui.h"

namespace ui {

// ---- text ----------------------------------------------------------------------

void CString::Wipe() { addpsupport::SecureWipe(s_); }

int CString::Find(const CString& text, int start) const {
  // A negative start counts as 0. A start beyond the end finds nothing and gives -1, while an
  // empty text is found at start itself as long as start is within the string.
  if (start < 0) start = 0;
  const size_t at = s_.find(text.s_, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

std::ostream& operator<<(std::ostream& os, const CString& text) { return os << text.str(); }

namespace detail {

CString FormatUtf8(const char* utf8Format, ...) {
  const std::string fmt(utf8Format != nullptr ? utf8Format : "");
  // A format that writes through its arguments (%n) is never run: the
  // formats come from resource scripts an administrator may edit.
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    // j walks over flags, width, precision and length modifiers to reach the conversion letter:
    // for "%-5ld" it stops at 'd'. A doubled percent sign is skipped as a pair, so "%%n" is plain
    // text and is not taken for %n.
    size_t j = i + 1;
    if (j < fmt.size() && fmt[j] == '%') {
      i = j;
      continue;
    }
    while (j < fmt.size() && std::strchr("-+ #0123456789.*hlLqjzt'I", fmt[j]) != nullptr) ++j;
    // The format comes back as it stands, with no argument filled in.
    if (j < fmt.size() && fmt[j] == 'n') return CString(fmt);
    i = j;
  }
  std::vector<char> buf(256);
  for (;;) {
    // vsnprintf uses up the argument list, so each attempt starts it afresh. The second attempt is
    // enough: a result of 300 characters does not fit in 256, the buffer becomes 301 with the
    // terminator, and the text then fits.
    va_list args;
    va_start(args, utf8Format);
    int n = std::vsnprintf(buf.data(), buf.size(), fmt.c_str(), args);
    va_end(args);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return CString(buf.data(), static_cast<size_t>(n));
    buf.resize(static_cast<size_t>(n) + 1);
  }
}

}  // namespace detail

// ---- addresses ------------------------------------------------------------------------------------------

uint32_t NetworkToFieldAddress(uint32_t network) {
  // Reading the bytes in memory order makes the result independent of the machine's endianness:
  // bytes 192, 0, 2, 1 give 0xC0000201, first octet highest. FieldToNetworkAddress is the exact
  // inverse.
  const auto* b = reinterpret_cast<const uint8_t*>(&network);
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

uint32_t FieldToNetworkAddress(uint32_t field) {
  uint32_t network = 0;
  auto* b = reinterpret_cast<uint8_t*>(&network);
  b[0] = static_cast<uint8_t>(field >> 24);
  b[1] = static_cast<uint8_t>(field >> 16);
  b[2] = static_cast<uint8_t>(field >> 8);
  b[3] = static_cast<uint8_t>(field);
  return network;
}

CString DottedDecimal(uint32_t network) {
  const auto* b = reinterpret_cast<const uint8_t*>(&network);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

}  // namespace ui
