/*
 * Converts MAC and IPv4 text to and from binary form, escapes text for a terminal or a JSON
 * document, and picks the default password. The text functions walk a string the same way:
 * Utf8Sequence decodes at index i and returns the length, 0 for bytes that are not UTF-8, and the
 * loop moves on by what it handled. PlainText and JsonString both ask IsControl what to escape, so
 * a change to its table alters both outputs. Nothing is kept between calls.
 */
#include "cli_support.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mac_text.h"
#include "utf8.h"

namespace addpcli {
namespace {

using addpsupport::Utf8Sequence;

// Control characters (C0, DEL, C1), and the characters a terminal or
// spreadsheet shows as nothing while they change what is around them: the
// format characters (Unicode category Cf: direction marks, embeddings,
// overrides and isolates such as U+202E, which makes "RLO-txt.exe" read as
// "exe.txt-OLR"; zero-width spaces and joiners; the byte-order mark; tags)
// and the line and paragraph separators U+2028 and U+2029.
bool IsControl(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  // Both ends of a range are included, so a single character stands as a pair of equal values.
  static constexpr uint32_t kInvisible[][2] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  };
  for (const auto& range : kInvisible)
    if (cp >= range[0] && cp <= range[1]) return true;
  return false;
}

// digits is a minimum width: value 9 with 2 digits gives 09, and a longer value is not cut. The
// two-character prefixes used here plus at most 8 hex digits and the terminator fit the buffer.
void AppendHexByte(std::string& out, const char* prefix, unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%0*X", prefix, digits, value);
  out += buffer;
}

}  // namespace

std::optional<MacAddress> ParseMac(std::string_view text) {
  const auto bytes = addpsupport::ParseMac(text);
  if (!bytes) return std::nullopt;
  MacAddress mac{};
  std::copy(bytes->begin(), bytes->end(), mac.bytes);
  return mac;
}

std::string FormatMac(const uint8_t mac[6]) { return addpsupport::FormatMac(mac); }

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  char buffer[INET_ADDRSTRLEN] = {};
  // inet_pton needs a terminated string and a string_view has no terminator. Refusing text that
  // fills the buffer keeps at least one of its zero bytes after the copy.
  if (text.size() >= sizeof buffer) return std::nullopt;
  std::memcpy(buffer, text.data(), text.size());
  in_addr a{};
  if (inet_pton(AF_INET, buffer, &a) != 1) return std::nullopt;
  // Already in network order, as the ADDP calls take it; a byte swap here would reverse the
  // address on little-endian hosts.
  return a.s_addr;
}

std::string FormatIpv4(uint32_t networkOrder) {
  char text[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = networkOrder;
  // inet_ntop fails only for an unknown family or too small a buffer, and neither can occur here,
  // so its result is not checked.
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::string PlainText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t n = Utf8Sequence(s, i, &cp);
    if (n == 0 || IsControl(cp)) {
      // Escape the raw bytes: one for an invalid byte, all of a C1 control.
      const size_t count = n == 0 ? 1 : n;
      // The cast stops a signed char from being sign-extended: byte 0xE2 prints as E2, not
      // FFFFFFE2. U+202E, stored as E2 80 AE, comes out as \xE2\x80\xAE.
      for (size_t k = 0; k < count; ++k) AppendHexByte(out, "\\x", static_cast<uint8_t>(s[i + k]), 2);
      i += count;
      continue;
    }
    // Without the doubling, a text that literally holds the four characters \x1B would look the
    // same as an escaped ESC byte.
    if (cp == '\\')
      out += "\\\\";
    else
      out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string LossReport(int32_t lastErrorCode, std::string_view lastErrorMessage) {
  if (lastErrorCode != -1) return {};
  return "addp: answers were lost, so devices may be missing from the list: " +
         PlainText(lastErrorMessage.empty() ? std::string_view("the search does not say how many") : lastErrorMessage) +
         "\n";
}

bool LooksLikeFormula(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t n = Utf8Sequence(s, i, &cp);
    // A byte that is not UTF-8 counts as a first character that starts no formula, so the scan
    // ends here.
    if (n == 0) return false;
    const bool blank = cp == ' ' || (cp >= '\t' && cp <= '\r') || cp == 0xA0 || cp == 0x1680 ||
                       (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    // Only the first character that is not blank decides: "  =1" is a formula, "a=1" is not, and
    // "-5" counts as one too.
    if (!blank) {
      // = + - @, and their full-width forms, which spreadsheets read alike.
      return cp == '=' || cp == '+' || cp == '-' || cp == '@' || cp == 0xFF1D || cp == 0xFF0B || cp == 0xFF0D ||
             cp == 0xFF20;
    }
    i += n;
  }
  return false;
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
        if (IsControl(cp) && cp > 0xFFFF) {  // a surrogate pair
          AppendHexByte(out, "\\u", 0xD800 + ((cp - 0x10000) >> 10), 4);
          AppendHexByte(out, "\\u", 0xDC00 + ((cp - 0x10000) & 0x3FF), 4);
        } else if (IsControl(cp)) {
          AppendHexByte(out, "\\u", cp, 4);
        } else {
          out.append(s.substr(i, n));
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

DefaultPassword ResolveDefaultPassword(const char* environmentValue, const addpsettings::LoadResult& settings) {
  using State = addpsettings::LoadResult::State;
  // Tested before the state of the settings file, so a file that cannot be used does not matter
  // while the variable supplies a password.
  if (environmentValue && *environmentValue) return {environmentValue, "ADDP_DEFAULT_PASSWORD", {}};
  if (settings.state == State::kError) return {{}, {}, settings.error};
  if (settings.state == State::kRead && settings.settings.defaultPassword &&
      !settings.settings.defaultPassword->empty())
    return {*settings.settings.defaultPassword, "the settings file " + settings.path, {}};
  // Also reached when the file was read but its password is absent or empty.
  return {{},
          {},
          "no password given and no default password configured (default-password in " + settings.path +
              "): give one with --password-stdin or ADDP_PASSWORD"};
}

}  // namespace addpcli
