/*
 * Converts between text and the values the commands work with, makes foreign text fit for a
 * terminal or a JSON document, and picks the default password. The parsers return nullopt for
 * malformed input and print nothing. PlainText and JsonString walk their input with the same UTF-8
 * decoder and differ in how they escape what it rejects and what is a control character.
 */
#include "cli_support.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <charconv>
#include <cstdio>
#include <cstring>

namespace addpcli {
namespace {

// Length of the valid UTF-8 sequence at s[i] (1 to 4), or 0 if the bytes
// there are not one. Overlong forms, surrogates and values past U+10FFFF
// are not valid.
size_t Utf8Sequence(std::string_view s, size_t i, uint32_t* codePoint) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  const uint8_t lead = b(0);
  if (lead < 0x80) return *codePoint = lead, 1;
  size_t n;
  uint32_t cp, min;
  if ((lead & 0xE0) == 0xC0)
    n = 2, cp = lead & 0x1F, min = 0x80;
  else if ((lead & 0xF0) == 0xE0)
    n = 3, cp = lead & 0x0F, min = 0x800;
  else if ((lead & 0xF8) == 0xF0)
    n = 4, cp = lead & 0x07, min = 0x10000;
  else
    return 0;
  // A sequence cut off by the end of the text is invalid, and this test keeps b(k) within it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(k) & 0x3F);
  }
  // min is the smallest value that needs n bytes: C0 80 decodes to 0, below 0x80, and is rejected
  // as overlong.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *codePoint = cp;
  return n;
}

bool IsControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

void AppendHexByte(std::string& out, const char* prefix, unsigned value, int digits) {
  char buffer[16];
  // digits is a minimum width filled with zeros: 0x1F with 4 digits gives 001F.
  std::snprintf(buffer, sizeof buffer, "%s%0*X", prefix, digits, value);
  out += buffer;
}

}  // namespace

std::optional<MacAddress> ParseMac(std::string_view text) {
  // Six pairs and five separators; the fixed length keeps every index below in range.
  if (text.size() != 17) return std::nullopt;
  const char sep = text[2];
  if (sep != ':' && sep != '-') return std::nullopt;
  MacAddress mac{};
  for (size_t i = 0; i < 6; ++i) {
    const size_t at = i * 3;
    if (i > 0 && text[at - 1] != sep) return std::nullopt;
    unsigned v = 0;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + 2, v, 16);
    // from_chars stops at the first character that is not a hex digit, so "1G" would pass as 1
    // without the test of the end.
    if (ec != std::errc() || end != text.data() + at + 2) return std::nullopt;
    mac.bytes[i] = static_cast<uint8_t>(v);
  }
  return mac;
}

std::string FormatMac(const uint8_t mac[6]) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  char buffer[INET_ADDRSTRLEN] = {};
  // Leaves room for the terminating zero that inet_pton needs and a string_view does not promise.
  if (text.size() >= sizeof buffer) return std::nullopt;
  std::memcpy(buffer, text.data(), text.size());
  in_addr a{};
  if (inet_pton(AF_INET, buffer, &a) != 1) return std::nullopt;
  return a.s_addr;
}

std::string FormatIpv4(uint32_t networkOrder) {
  char text[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = networkOrder;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// A backslash is doubled so that an escape written here differs from the same characters in the
// input. Byte 1B becomes \x1B, and U+0085 becomes \xC2\x85.
std::string PlainText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t n = Utf8Sequence(s, i, &cp);
    if (n == 0 || IsControl(cp)) {
      // Escape the raw bytes: one for an invalid byte, all of a C1 control.
      const size_t count = n == 0 ? 1 : n;
      for (size_t k = 0; k < count; ++k) AppendHexByte(out, "\\x", static_cast<uint8_t>(s[i + k]), 2);
      i += count;
      continue;
    }
    if (cp == '\\')
      out += "\\\\";
    else
      out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t n = Utf8Sequence(s, i, &cp);
    if (n == 0) {
      cp = static_cast<uint8_t>(s[i]);  // Latin-1
      n = 1;
      AppendHexByte(out, "\\u", cp, 4);
      i += n;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsControl(cp))
          AppendHexByte(out, "\\u", cp, 4);
        else
          out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
  return out;
}

DefaultPassword ResolveDefaultPassword(const char* environmentValue, const addpsettings::LoadResult& settings) {
  using State = addpsettings::LoadResult::State;
  // An empty variable counts as unset. A set one wins before the settings are looked at, so an
  // error in the settings file does not matter then.
  if (environmentValue && *environmentValue) return {environmentValue, "ADDP_DEFAULT_PASSWORD", {}};
  // A settings error is passed on as it is, not hidden behind the message that no password is
  // configured.
  if (settings.state == State::kError) return {{}, {}, settings.error};
  if (settings.state == State::kRead && settings.settings.defaultPassword &&
      !settings.settings.defaultPassword->empty())
    return {*settings.settings.defaultPassword, "the settings file " + settings.path, {}};
  return {{},
          {},
          "no password given and no default password configured (default-password in " + settings.path +
              "): give one with --password-stdin or ADDP_PASSWORD"};
}

}  // namespace addpcli
