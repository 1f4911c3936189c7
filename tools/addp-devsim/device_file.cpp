/*
 * Turns text into simulated device settings. Two front ends, one for a file with a [device]
 * section per device and one for a single comma-separated list, cut their input into keys and
 * values and hand each pair to ApplySetting, which converts the value and stores it in the
 * matching field. Both require a mac, fill in the default password where none was given, and write
 * their result only when the whole input was good. Failures come back as false with a reason in
 * *error.
 */
#include "device_file.h"

#include <charconv>
#include <limits>

#include "devsim_wire.h"

namespace devsim {
namespace {

// Gives a view into the same characters, empty when there is nothing but blanks. '\r' counts as a
// blank, so lines that end in "\r\n" read like the others.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// A value in double quotes keeps its inner text as is (spaces included).
std::string_view Unquote(std::string_view s) {
  // The length check keeps a lone quote from counting as both its ends. Inner quotes need no
  // escape: "a"b" gives a"b.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// Decimal, or hexadecimal after 0x: "0x1F" is 31, while "010" is 10 and not octal. Signs, trailing
// characters, a bare "0x" and values above max are refused, and *out is then left alone.
bool Number(std::string_view text, uint64_t max, uint64_t* out) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > max) return false;
  *out = value;
  return true;
}

bool Hex(std::string_view text, std::vector<uint8_t>* out) {
  // "de ad be ef", "de:ad:be:ef" or "deadbeef"
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != ':' && c != '-') digits.push_back(c);
  // At most 510 digits, that is 255 bytes. Separators are dropped wherever they stand, so "d e" is
  // the one byte de; an empty text passes and gives no bytes.
  if (digits.size() % 2 != 0 || digits.size() > 2 * 255) return false;
  out->clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    unsigned v = 0;
    auto [end, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, v, 16);
    // Both digits must be used: "1g" parses as 1 but stops early. A failure here leaves the
    // earlier bytes in *out, so the caller passes a vector of its own.
    if (ec != std::errc() || end != digits.data() + i + 2) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// Only these spellings in lower case count; for anything else *out keeps its value.
bool Bool(std::string_view text, bool* out) {
  if (text == "1" || text == "yes" || text == "true" || text == "on") return *out = true, true;
  if (text == "0" || text == "no" || text == "false" || text == "off") return *out = false, true;
  return false;
}

}  // namespace

// Sets one field. The value is checked before the field is assigned, so a refused value leaves d
// as it was; a key given twice keeps the later value.
bool ApplySetting(DeviceConfig& d, std::string_view key, std::string_view rawValue, std::string* error) {
  // Trimmed first, then unquoted, so blanks outside the quotes go and those inside stay.
  const std::string_view value = Unquote(Trim(rawValue));
  auto bad = [&](const char* what) {
    *error = std::string(key) + ": " + what;
    return false;
  };
  auto ipv4 = [&](std::optional<uint32_t>& field) {
    auto v = wire::ParseIpv4(value);
    if (!v) return bad("not a dotted IPv4 address");
    field = *v;
    return true;
  };
  // For optional fields; plain below does the same for fields that always hold a value. The range
  // is checked before the cast, so max must fit the field's type or the value would be cut.
  auto number = [&](auto& field, uint64_t max) {
    uint64_t v;
    if (!Number(value, max, &v)) return bad("not a number in range");
    field = static_cast<std::remove_reference_t<decltype(*field)>>(v);
    return true;
  };
  auto plain = [&](auto& field, uint64_t max) {
    uint64_t v;
    if (!Number(value, max, &v)) return bad("not a number in range");
    field = static_cast<std::remove_reference_t<decltype(field)>>(v);
    return true;
  };
  // bad always returns false, so a refused text sets the error and makes the whole expression
  // false.
  auto flag = [&](bool& field) { return Bool(value, &field) || bad("not 0/1, yes/no, true/false or on/off"); };
  auto bytes = [&](std::optional<std::vector<uint8_t>>& field) {
    std::vector<uint8_t> v;
    if (!Hex(value, &v)) return bad("not hex bytes");
    field = std::move(v);
    return true;
  };
  auto text = [&](std::optional<std::string>& field) {
    if (value.size() > 255) return bad("longer than 255 bytes");
    field = std::string(value);
    return true;
  };
  auto millis = [&](std::chrono::milliseconds& field) {
    uint64_t v;
    // The limit is one day, 86,400,000 ms.
    if (!Number(value, 24ull * 3600 * 1000, &v)) return bad("not a number of milliseconds");
    field = std::chrono::milliseconds(v);
    return true;
  };

  if (key == "mac") {
    auto mac = wire::ParseMac(value);
    if (!mac) return bad("not a MAC address like 02:4F:4B:01:02:03");
    d.mac = *mac;
    return true;
  }
  if (key == "ip") return ipv4(d.ipAddress);
  if (key == "mask") return ipv4(d.subnetMask);
  if (key == "gateway") return ipv4(d.gatewayAddress);
  if (key == "dns") return ipv4(d.dnsAddress);
  // A number, not a flag, so that values other than 0 and 1 can be set; "yes" is refused here.
  if (key == "dhcp") return number(d.dhcpEnabled, 255);
  if (key == "host-name") return text(d.hostName);
  if (key == "domain") return text(d.domain);
  if (key == "hardware-type") return number(d.hardwareType, 255);
  if (key == "hardware-revision") return number(d.hardwareRevision, 255);
  if (key == "firmware") return text(d.firmwareRevision);
  if (key == "product") return text(d.productName);
  if (key == "radazadu-port") return number(d.radaZaduPort, 65535);
  if (key == "port-count") return number(d.portCount, 255);
  if (key == "advisory") return number(d.advisory, 65535);
  if (key == "ext224") return bytes(d.ext224);
  if (key == "ext225") return number(d.ext225, 65535);
  if (key == "ext227") return number(d.ext227, 65535);
  if (key == "ext228") return number(d.ext228, 65535);
  if (key == "ext229") return bytes(d.ext229);
  if (key == "ext230") return number(d.ext230, 65535);
  if (key == "password") {
    if (value.size() > 255) return bad("longer than 255 bytes");
    d.password = std::string(value);
    return true;
  }
  if (key == "refusal-result") return plain(d.refusalResult, 255);
  if (key == "refusal-error-code") return plain(d.refusalErrorCode, 255);
  if (key == "refusal-message") {
    if (value.size() > 255) return bad("longer than 255 bytes");
    d.refusalMessage = std::string(value);
    return true;
  }
  if (key == "success-message") {
    // An empty value, also one written as "", removes the message. The other optional texts, such
    // as host-name, are set to an empty string instead.
    if (value.empty()) {
      d.successMessage.reset();
      return true;
    }
    return text(d.successMessage);
  }
  if (key == "reply-delay-ms") return millis(d.replyDelay);
  if (key == "reboot-silence-ms") return millis(d.rebootSilence);
  if (key == "no-reply") return flag(d.noReply);
  if (key == "no-command-reply") return flag(d.noCommandReply);
  if (key == "wide-numbers") return flag(d.wideNumbers);
  if (key == "duplicates") return plain(d.duplicateReplies, 100);
  if (key == "answer-discovery-after") return plain(d.answerDiscoveryAfter, 1000000);
  if (key == "malformed") {
    // A new kind needs its name here and in the error text below, which lists them by hand.
    static const std::pair<std::string_view, Malformed> kinds[] = {
        {"none", Malformed::None},
        {"wrong-magic", Malformed::WrongMagic},
        {"wrong-operation", Malformed::WrongOperation},
        {"bad-field-length", Malformed::BadFieldLength},
        {"truncated", Malformed::Truncated},
        {"no-mac-field", Malformed::NoMacField},
    };
    for (const auto& [name, kind] : kinds)
      if (value == name) return d.malformed = kind, true;
    return bad("not one of none, wrong-magic, wrong-operation, bad-field-length, truncated, no-mac-field");
  }
  *error = "unknown key \"" + std::string(key) + "\"";
  return false;
}

bool ParseDeviceFile(std::string_view text, const std::string& defaultPassword, std::vector<DeviceConfig>* devices,
                     std::string* error) {
  // Devices gather here and reach the caller only at the end, so an error on any line leaves
  // *devices unchanged.
  std::vector<DeviceConfig> read;
  // One entry per device in read, pushed together with it, so the same index serves all three.
  std::vector<bool> hasMac, hasPassword;
  size_t lineNumber = 0;
  auto fail = [&](const std::string& reason) {
    *error = "line " + std::to_string(lineNumber) + ": " + reason;
    return false;
  };
  while (!text.empty()) {
    // Counted before blank lines and comments are skipped, so that the number in an error is the
    // line's number in the file.
    ++lineNumber;
    const auto end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // A comment takes a whole line. A '#' after a value belongs to the value: "host-name = a#1"
    // sets a#1.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line == "[device]") {
      read.emplace_back();
      hasMac.push_back(false);
      hasPassword.push_back(false);
      continue;
    }
    if (line.front() == '[') return fail("unknown section " + std::string(line) + " (only [device])");
    if (read.empty()) return fail("a setting before the first [device]");
    // Split at the first '=', so a value may contain more of them: "password = a=b" sets a=b.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return fail("not \"key = value\"");
    const std::string_view key = Trim(line.substr(0, equals));
    std::string reason;
    if (!ApplySetting(read.back(), key, line.substr(equals + 1), &reason)) return fail(reason);
    if (key == "mac") hasMac.back() = true;
    // Notes that the key was given, not what it holds: an empty password stays empty and is not
    // replaced by the default.
    if (key == "password") hasPassword.back() = true;
  }
  // Checked after the last line because mac may stand anywhere in its section. Devices are
  // numbered from 1 in the message; a text without any device passes and gives an empty list.
  for (size_t i = 0; i < read.size(); ++i) {
    if (!hasMac[i]) {
      *error = "device " + std::to_string(i + 1) + " has no mac";
      return false;
    }
    if (!hasPassword[i]) read[i].password = defaultPassword;
  }
  *devices = std::move(read);
  return true;
}

bool ParseDeviceKeys(std::string_view keys, const std::string& defaultPassword, DeviceConfig* device,
                     std::string* error) {
  DeviceConfig d;
  bool hasMac = false, hasPassword = false;
  while (!keys.empty()) {
    // Quotes do not protect a comma: host-name="a,b" is cut in two, and the second part is refused
    // for having no '='.
    const auto comma = keys.find(',');
    const std::string_view item = keys.substr(0, comma);
    keys = comma == std::string_view::npos ? std::string_view{} : keys.substr(comma + 1);
    // Empty items are skipped, so a trailing or doubled comma does no harm.
    if (Trim(item).empty()) continue;
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) {
      *error = "\"" + std::string(item) + "\" is not key=value";
      return false;
    }
    const std::string_view key = Trim(item.substr(0, equals));
    if (!ApplySetting(d, key, item.substr(equals + 1), error)) return false;
    hasMac |= key == "mac";
    hasPassword |= key == "password";
  }
  // An empty list ends here too, since mac is the one key that must be given.
  if (!hasMac) {
    *error = "a device needs mac=...";
    return false;
  }
  if (!hasPassword) d.password = defaultPassword;
  *device = std::move(d);
  return true;
}

}  // namespace devsim
