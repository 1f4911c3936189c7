/*
 * Turns device records and their problems into JSON, table rows and CSV, and decides which devices
 * a filter lets through. AddFilterOption fills a DeviceFilter one option at a time, and Matches
 * later tests a device against it. DiscoverTable, DiscoverJson and DiscoverCsv walk two parallel
 * vectors, so problems[i] must exist for each device and belong to devices[i]. Where a bit of
 * presentFields is tested, a clear bit gives null in JSON and N/A or an empty cell in the table
 * instead of the stored value.
 */
#include "device_view.h"

#include <charconv>
#include <cstring>
#include <set>

#include "cli_support.h"
#include "plan.h"
#include "text_width.h"

namespace addpcli {
namespace {

// strnlen stops at the first NUL or after 256 bytes, so the scan has an end even for a text
// without a terminator.
std::string Text(const char* value) { return PlainText(std::string_view(value, strnlen(value, 256))); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Tries each start position and compares byte by byte with A-Z lowered. An empty needle matches
// any haystack, which is why AddFilterOption refuses an empty product text.
bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && Lower(haystack[i + k]) == Lower(needle[k])) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

}  // namespace

// extra goes in just before the closing brace, so it must bring its own leading comma;
// DiscoverJson adds the "problems" key this way.
std::string DeviceJson(const ADDPDeviceInfo& d, const std::string& extra) {
  const uint32_t f = d.presentFields;
  const auto ip = [&](uint32_t bit, uint32_t value) {
    return (f & bit) ? JsonString(FormatIpv4(value)) : std::string("null");
  };
  // The device's bytes go to JsonString as they are, while the table cells pass through PlainText
  // first.
  const auto text = [&](uint32_t bit, const char* value) {
    return (f & bit) ? JsonString(std::string_view(value, strnlen(value, 256))) : std::string("null");
  };
  const auto number = [&](uint32_t bit, unsigned value) {
    return (f & bit) ? std::to_string(value) : std::string("null");
  };
  return "{\"mac\": " + ((f & ADDP_FIELD_MAC) ? JsonString(FormatMac(d.macAddress)) : std::string("null")) +
         ", \"interfaceAddress\": " + JsonString(FormatIpv4(d.interfaceAddress)) +
         ", \"ipAddress\": " + ip(ADDP_FIELD_IP, d.ipAddress) +
         ", \"subnetMask\": " + ip(ADDP_FIELD_MASK, d.subnetMask) +
         ", \"gatewayAddress\": " + ip(ADDP_FIELD_GATEWAY, d.gatewayAddress) +
         ", \"dnsAddress\": " + ip(ADDP_FIELD_DNS, d.dnsAddress) +
         ", \"dhcpEnabled\": " + ((f & ADDP_FIELD_DHCP) ? (d.dhcpEnabled == 1 ? "true" : "false") : "null") +
         ", \"hostName\": " + text(ADDP_FIELD_HOST_NAME, d.hostName) +
         ", \"domain\": " + text(ADDP_FIELD_DOMAIN, d.domain) +
         ", \"productName\": " + text(ADDP_FIELD_PRODUCT_NAME, d.productName) +
         ", \"firmwareRevision\": " + text(ADDP_FIELD_FW_REVISION, d.firmwareRevision) +
         ", \"hardwareType\": " + number(ADDP_FIELD_HW_TYPE, d.hardwareType) +
         ", \"hardwareRevision\": " + number(ADDP_FIELD_HW_REVISION, d.hardwareRevision) +
         ", \"portCount\": " + number(ADDP_FIELD_PORT_COUNT, d.portCount) +
         ", \"radaZaduPort\": " + number(ADDP_FIELD_RADAZADU_PORT, d.radaZaduPort) +
         ", \"advisory\": " + number(ADDP_FIELD_ADVISORY, d.advisory) + extra + "}";
}

// Values of one kind are alternatives, and the kinds must all hold: two --mac values and one
// --product pass either device, but only if its product name fits too. A kind that was not given
// sets no condition.
bool DeviceFilter::Matches(const ADDPDeviceInfo& d, const Problems& problems) const {
  if (problemsOnly && problems.empty()) return false;
  if (!macs.empty()) {
    bool any = false;
    for (const MacAddress& m : macs) any = any || std::memcmp(m.bytes, d.macAddress, 6) == 0;
    if (!any) return false;
  }
  if (!subnets.empty()) {
    if (!(d.presentFields & ADDP_FIELD_IP)) return false;
    bool any = false;
    for (const Subnet& s : subnets) any = any || (d.ipAddress & s.netmask) == s.network;
    if (!any) return false;
  }
  if (!products.empty()) {
    if (!(d.presentFields & ADDP_FIELD_PRODUCT_NAME)) return false;
    const std::string_view name(d.productName, strnlen(d.productName, 256));
    bool any = false;
    for (const std::string& p : products) any = any || ContainsIgnoringCase(name, p);
    if (!any) return false;
  }
  return true;
}

// Writes to subnet only after the whole text has passed, so a refused text leaves it as it was.
bool ParseCidr(std::string_view text, DeviceFilter::Subnet* subnet) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  const auto address = ParseIpv4(text.substr(0, slash));
  const std::string_view bits = text.substr(slash + 1);
  unsigned prefix = 0;
  // from_chars stops at the first character that is no digit; comparing end with the end of bits
  // therefore refuses "24x", and the range check refuses "33".
  const auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
  if (!address || bits.empty() || ec != std::errc() || end != bits.data() + bits.size() || prefix > 32) return false;
  // Prefix 0 is a case of its own because shifting a 32-bit value by 32 is undefined. For /20 the
  // shift is 12, giving 0xFFFFF000, stored as the bytes 255, 255, 240, 0.
  const uint32_t hostMask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
  // Network byte order, built from the bytes so it holds on any host.
  const uint8_t m[4] = {static_cast<uint8_t>(hostMask >> 24), static_cast<uint8_t>(hostMask >> 16),
                        static_cast<uint8_t>(hostMask >> 8), static_cast<uint8_t>(hostMask)};
  std::memcpy(&subnet->netmask, m, 4);
  subnet->network = *address & subnet->netmask;
  return true;
}

// value may be null for kOptionProblems, which takes none and does not look at it.
bool AddFilterOption(int option, const char* value, DeviceFilter* filter, std::string* error) {
  switch (option) {
    case kOptionMac: {
      const auto mac = ParseMac(value);
      if (!mac) {
        *error = "--mac needs a MAC address like 02:4F:4B:01:02:03, not \"" + PlainText(value) + "\"";
        return false;
      }
      filter->macs.push_back(*mac);
      return true;
    }
    case kOptionSubnet: {
      DeviceFilter::Subnet s;
      if (!ParseCidr(value, &s)) {
        *error = "--subnet needs ADDRESS/PREFIX like 192.168.1.0/24, not \"" + PlainText(value) + "\"";
        return false;
      }
      filter->subnets.push_back(s);
      return true;
    }
    case kOptionProduct:
      if (!value || !*value) {
        *error = "--product needs a text to look for";
        return false;
      }
      filter->products.push_back(value);
      return true;
    case kOptionProblems: filter->problemsOnly = true; return true;
  }
  *error = "unknown filter";
  return false;
}

std::vector<std::string> DeviceTableHeading() {
  return {"MAC address", "IP address", "Subnet mask", "Gateway", "DHCP",
          "Interface",   "Host name",  "Product",     "Problems"};
}

// The cells must keep the order and number of DeviceTableHeading.
std::vector<std::string> DeviceTableCells(const ADDPDeviceInfo& d, const Problems& problems) {
  const uint32_t f = d.presentFields;
  const auto ip = [&](uint32_t bit, uint32_t value) { return (f & bit) ? FormatIpv4(value) : std::string("N/A"); };
  return {FormatMac(d.macAddress),
          ip(ADDP_FIELD_IP, d.ipAddress),
          ip(ADDP_FIELD_MASK, d.subnetMask),
          ip(ADDP_FIELD_GATEWAY, d.gatewayAddress),
          (f & ADDP_FIELD_DHCP) ? (d.dhcpEnabled == 1 ? "on" : "off") : "N/A",
          FormatIpv4(d.interfaceAddress),
          (f & ADDP_FIELD_HOST_NAME) ? Text(d.hostName) : "",
          (f & ADDP_FIELD_PRODUCT_NAME) ? Text(d.productName) : "",
          ProblemCodeList(problems)};
}

// No devices gives an empty text, without even the heading.
std::string DiscoverTable(const std::vector<ADDPDeviceInfo>& devices, const std::vector<Problems>& problems) {
  if (devices.empty()) return "";
  TextTable table(DeviceTableHeading());
  std::string notes;
  for (size_t i = 0; i < devices.size(); ++i) {
    table.AddRow(DeviceTableCells(devices[i], problems[i]));
    // The notes are gathered beside the rows, so that they follow the finished table instead of
    // splitting it.
    for (const Problem& p : problems[i])
      notes +=
          "  " + FormatMac(devices[i].macAddress) + "  " + ProblemCodeName(p.code) + ": " + PlainText(p.text) + "\n";
  }
  // Indented, so that a script counting the rows that start with a MAC
  // address still counts devices.
  return table.Text() + (notes.empty() ? "" : "\nProblems:\n" + notes);
}

std::string DiscoverJson(const std::vector<ADDPDeviceInfo>& devices, const std::vector<Problems>& problems) {
  std::string out = "[";
  for (size_t i = 0; i < devices.size(); ++i) {
    out += i ? ",\n  " : "\n  ";
    out += DeviceJson(devices[i], ", \"problems\": " + ProblemsJson(problems[i]));
  }
  // An empty list comes out as "[]" on one line, still a valid array for a script.
  return out + (devices.empty() ? "]\n" : "\n]\n");
}

std::string DiscoverCsv(const std::vector<ADDPDeviceInfo>& devices, const std::vector<Problems>& problems) {
  std::string out = DiscoveryCsvHeader() + "\n";
  std::set<std::string> written;
  for (size_t i = 0; i < devices.size(); ++i) {
    const std::string mac = FormatMac(devices[i].macAddress);
    // insert reports false for a MAC address already written: the first answer wins, and a later
    // one is dropped together with its problems, so the plan has one line for each device.
    if (!written.insert(mac).second) continue;
    if (!problems[i].empty()) {
      out += "# " + mac + ":";
      for (size_t k = 0; k < problems[i].size(); ++k)
        out += std::string(k ? ";" : "") + " " + ProblemCodeName(problems[i][k].code) + ": " +
               PlainText(problems[i][k].text);
      out += "\n";
    }
    out += DiscoveryCsvRow(devices[i]) + "\n";
  }
  return out;
}

}  // namespace addpcli
