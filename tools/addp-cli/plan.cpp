#include "plan.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "cli_support.h"
#include "text_lines.h"

namespace addpcli {
namespace {

// An address in network byte order as a number whose top bits are the
// first byte, whatever the host's byte order.
uint32_t HostOrder(uint32_t networkOrder) {
  uint8_t b[4];
  std::memcpy(b, &networkOrder, 4);
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
         b[3];
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Changes only ASCII letters, so the result does not depend on the locale.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A field as it may be quoted in a message: plain text, at most 40 bytes.
std::string Quoted(std::string_view field) {
  // The limit counts raw input bytes, before PlainText runs; the dots after the text show that
  // something was cut.
  const bool cut = field.size() > 40;
  return "\"" + PlainText(field.substr(0, 40)) + (cut ? "...\"" : "\"");
}

// True for a row such as ",,,", which splits into four empty fields.
bool AllEmpty(const std::vector<std::string>& fields) {
  for (const auto& f : fields)
    if (!f.empty()) return false;
  return true;
}

}  // namespace

bool IsContiguousMask(uint32_t mask) {
  const uint32_t inverted = ~HostOrder(mask);
  return (inverted & (inverted + 1)) == 0;
}

// Each pass of the outer loop reads one field and stops at a comma or the end. Success yields at
// least one field, even for an empty record, so callers may read the first without a check. After
// false, the vector holds just the fields before the bad one.
bool SplitCsvRecord(std::string_view record, std::vector<std::string>* fields) {
  fields->clear();
  size_t i = 0;
  for (;;) {
    while (i < record.size() && (record[i] == ' ' || record[i] == '\t')) ++i;
    std::string field;
    if (i < record.size() && record[i] == '"') {
      ++i;
      for (;;) {
        if (i >= record.size()) return false;  // the quote is not closed
        if (record[i] == '"') {
          // A doubled quote is one literal quote and the field goes on: "a""b" gives a"b. This has
          // to be tested before a quote is taken as the closing one.
          if (i + 1 < record.size() && record[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += record[i++];
      }
      while (i < record.size() && (record[i] == ' ' || record[i] == '\t')) ++i;
      if (i < record.size() && record[i] != ',') return false;  // text after the closing quote
    } else {
      // A quote that is not the field's first character has no special meaning here and stays in
      // the text.
      const size_t comma = record.find(',', i);
      const size_t end = comma == std::string_view::npos ? record.size() : comma;
      field = std::string(Trim(record.substr(i, end - i)));
      i = end;
    }
    fields->push_back(std::move(field));
    // Tested before the comma is skipped, so "a," goes round once more and yields a second, empty
    // field.
    if (i >= record.size()) return true;
    ++i;  // the comma
  }
}

Plan ParsePlan(std::string_view text) {
  Plan plan;
  // UTF-16, as some spreadsheets save "Unicode text": one message, not one
  // a line.
  const bool le = text.size() >= 2 && text[0] == '\xFF' && text[1] == '\xFE';
  const bool be = text.size() >= 2 && text[0] == '\xFE' && text[1] == '\xFF';
  if (le || be || text.substr(0, 512).find('\0') != std::string_view::npos) {
    plan.errors.push_back({0, std::string("the plan is UTF-16 text (") +
                                  (le   ? "a little-endian byte-order mark"
                                   : be ? "a big-endian byte-order mark"
                                        : "NUL bytes between its characters") +
                                  "); save it as CSV in UTF-8 or ASCII"});
    return plan;
  }
  std::vector<size_t> semicolonLines;
  std::map<std::string, size_t> macLines;   // MAC text -> first line
  std::map<uint32_t, size_t> addressLines;  // IP -> first line
  bool seenRecord = false;
  std::vector<std::string> f;
  addpsupport::TextLines lines(text);
  std::string_view line;
  while (lines.Next(&line)) {
    const size_t lineNumber = lines.Number();
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const auto error = [&](const std::string& message) { plan.errors.push_back({lineNumber, message}); };
    if (!SplitCsvRecord(line, &f)) {
      error("a quoted field is not closed, or text follows its closing quote");
      continue;
    }
    if (AllEmpty(f)) continue;  // a spreadsheet's empty row
    if (f.size() == 1 && f[0].find(';') != std::string::npos) {
      semicolonLines.push_back(lineNumber);  // told once, below
      seenRecord = true;
      continue;
    }
    const bool first = !seenRecord;
    seenRecord = true;
    if (first) {
      const std::string head = Lower(f[0]);
      if (head == "mac" || head == "mac address") continue;  // the header
    }

    auto mac = ParseMac(f[0]);
    if (!mac) {
      error(Quoted(f[0]) + " is not a MAC address like 02:4F:4B:01:02:03");
      continue;
    }
    static const uint8_t kAll[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (std::memcmp(mac->bytes, kAll, 6) == 0) {
      error("FF:FF:FF:FF:FF:FF stands for every device; a line names one device");
      continue;
    }
    PlanLine entry;
    entry.lineNumber = lineNumber;
    entry.mac = *mac;
    const std::string second = f.size() > 1 ? Lower(f[1]) : std::string();
    if (second == "dhcp") {
      if ((f.size() > 2 && !f[2].empty()) || (f.size() > 3 && !f[3].empty())) {
        error("a dhcp line takes no subnet mask or gateway");
        continue;
      }
      entry.dhcp = true;
    } else {
      if (f.size() < 4 || f[1].empty() || f[2].empty() || f[3].empty()) {
        error("expected MAC,IP,MASK,GATEWAY or MAC,dhcp");
        continue;
      }
      uint32_t* const targets[3] = {&entry.ip, &entry.mask, &entry.gateway};
      const char* const names[3] = {"IP address", "subnet mask", "gateway"};
      bool ok = true;
      for (size_t k = 0; k < 3 && ok; ++k) {
        const auto a = ParseIpv4(f[k + 1]);
        if (!a) {
          error(Quoted(f[k + 1]) + " is not a dotted IPv4 address (" + names[k] + ")");
          ok = false;
        } else {
          *targets[k] = *a;
        }
      }
      if (!ok) continue;
      if (!IsContiguousMask(entry.mask)) {
        error("subnet mask " + FormatIpv4(entry.mask) + " is not contiguous");
        continue;
      }
      if (entry.gateway != 0 && (entry.gateway & entry.mask) != (entry.ip & entry.mask)) {
        error("gateway " + FormatIpv4(entry.gateway) + " is outside the subnet " + FormatIpv4(entry.ip & entry.mask) +
              "/" + FormatIpv4(entry.mask));
        continue;
      }
    }
    const std::string macText = FormatMac(entry.mac.bytes);
    if (auto [at, fresh] = macLines.emplace(macText, lineNumber); !fresh) {
      error(macText + " is already on line " + std::to_string(at->second));
      continue;
    }
    if (!entry.dhcp) {
      if (auto [at, fresh] = addressLines.emplace(entry.ip, lineNumber); !fresh) {
        error("IP address " + FormatIpv4(entry.ip) + " is already given to line " + std::to_string(at->second));
        continue;
      }
    }
    plan.lines.push_back(entry);
  }
  if (!semicolonLines.empty()) {
    const size_t more = semicolonLines.size() - 1;
    const PlanError semicolons{
        semicolonLines.front(),
        "fields separated by ';' (as spreadsheets write them in many languages)" +
            (more ? " here and on " + std::to_string(more) + " more line" + (more == 1 ? "" : "s") : std::string()) +
            "; a plan separates them with ',': save it as CSV with commas"};
    plan.errors.insert(
        std::lower_bound(plan.errors.begin(), plan.errors.end(), semicolons,
                         [](const PlanError& a, const PlanError& b) { return a.lineNumber < b.lineNumber; }),
        semicolons);
  }
  if (plan.errors.empty() && plan.lines.empty()) plan.errors.push_back({0, "the plan has no device line"});
  return plan;
}

std::string FormatPlanError(const std::string& file, const PlanError& error) {
  return PlainText(file) + (error.lineNumber ? ":" + std::to_string(error.lineNumber) : std::string()) + ": " +
         error.message;
}

std::string CsvField(std::string_view text) {
  std::string field(text);
  if (LooksLikeFormula(field)) field.insert(0, 1, '\'');
  const bool quote = field.find_first_of(",\"") != std::string::npos ||
                     (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quote) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string DiscoveryCsvHeader() { return "mac,ip,mask,gateway,host name,product"; }

std::string DiscoveryCsvRow(const ADDPDeviceInfo& d) {
  const uint32_t f = d.presentFields;
  // A field the device did not send becomes an empty column, which keeps the later columns in
  // place.
  const auto address = [&](uint32_t bit, uint32_t value) { return (f & bit) ? FormatIpv4(value) : std::string(); };
  const auto text = [&](uint32_t bit, const char* value) {
    // strnlen bounds the read at 256 bytes in case no terminator comes earlier.
    return (f & bit) ? CsvField(PlainText(std::string_view(value, strnlen(value, 256)))) : std::string();
  };
  std::string row = FormatMac(d.macAddress) + ",";
  // Needs both the presence bit and the value 1; any other DHCP value is written with the address
  // columns.
  if ((f & ADDP_FIELD_DHCP) && d.dhcpEnabled == 1)
    row += "dhcp,,";
  else
    row += address(ADDP_FIELD_IP, d.ipAddress) + "," + address(ADDP_FIELD_MASK, d.subnetMask) + "," +
           address(ADDP_FIELD_GATEWAY, d.gatewayAddress);
  return row + "," + text(ADDP_FIELD_HOST_NAME, d.hostName) + "," + text(ADDP_FIELD_PRODUCT_NAME, d.productName);
}

std::string DiscoveryCsvComment(const ADDPDeviceInfo& d) {
  const uint32_t f = d.presentFields;
  if ((f & ADDP_FIELD_DHCP) && d.dhcpEnabled == 1) return {};
  std::vector<std::string> missing;
  if (!(f & ADDP_FIELD_IP)) missing.push_back("IP address");
  if (!(f & ADDP_FIELD_MASK)) missing.push_back("subnet mask");
  if (!(f & ADDP_FIELD_GATEWAY)) missing.push_back("gateway");
  if (missing.empty()) return {};
  std::string what;
  for (size_t i = 0; i < missing.size(); ++i)
    what += (i == 0 ? "" : i + 1 == missing.size() ? " or " : ", ") + missing[i];
  const auto text = [&](uint32_t bit, const char* value) {
    return (f & bit) ? PlainText(std::string_view(value, strnlen(value, 256))) : std::string();
  };
  std::string known;
  if (f & ADDP_FIELD_IP) known += " now " + FormatIpv4(d.ipAddress);
  if (f & ADDP_FIELD_MASK) known += (known.empty() ? " now mask " : " mask ") + FormatIpv4(d.subnetMask);
  const std::string name = text(ADDP_FIELD_HOST_NAME, d.hostName),
                    product = text(ADDP_FIELD_PRODUCT_NAME, d.productName);
  return "# " + FormatMac(d.macAddress) + ": reports no " + what + known +
         (name.empty() && product.empty()
              ? std::string()
              : " (" + name + (name.empty() || product.empty() ? "" : ", ") + product + ")") +
         "; to plan it, write " + FormatMac(d.macAddress) + ",IP,MASK,GATEWAY (0.0.0.0: no gateway) or " +
         FormatMac(d.macAddress) + ",dhcp";
}

std::string DiscoveryCsv(const std::vector<ADDPDeviceInfo>& devices) {
  std::string out = DiscoveryCsvHeader() + "\n";
  std::set<std::string> written;
  for (const ADDPDeviceInfo& d : devices) {
    if (!written.insert(FormatMac(d.macAddress)).second) continue;
    const std::string comment = DiscoveryCsvComment(d);
    out += (comment.empty() ? DiscoveryCsvRow(d) : comment) + "\n";
  }
  return out;
}

}  // namespace addpcli
