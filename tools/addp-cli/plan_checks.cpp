#include "plan_checks.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "cli_support.h"

namespace addpcli {
namespace {

// An address in network byte order as a number whose top bits are the
// first byte.
uint32_t Host(uint32_t networkOrder) {
  uint8_t b[4];
  std::memcpy(b, &networkOrder, 4);
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
         b[3];
}

std::string Subnet(uint32_t ip, uint32_t mask) { return FormatIpv4(ip & mask) + "/" + FormatIpv4(mask); }

}  // namespace

std::vector<HostAddress> ListHostAddresses() {
  HostAddresses out;
  if (!ReadHostAddresses(&out)) out.clear();
  return out;
}

std::vector<Conflict> CheckLineAddresses(const PlanLine& line) {
  std::vector<Conflict> out;
  if (line.dhcp) return out;
  const auto add = [&](const std::string& message, bool fixed) { out.push_back({line.lineNumber, message, fixed}); };
  const uint32_t ip = Host(line.ip), mask = Host(line.mask);
  const std::string address = "IP address " + FormatIpv4(line.ip);
  if (mask == 0) add("subnet mask 0.0.0.0 leaves no network: every address would count as local", true);
  if (ip == 0)
    add(address + " is no address", true);
  else if ((ip >> 24) == 0)
    add(address + " is in 0.0.0.0/8, which no device may have", true);
  else if (ip == 0xFFFFFFFFu)
    add(address + " is the broadcast address", true);
  else if ((ip >> 24) == 127)
    add(address + " is a loopback address", true);
  else if (ip == 0xE0000580u)
    add(address + " is the ADDP multicast group", true);
  else if ((ip >> 28) == 0xE)
    add(address + " is a multicast address", true);
  if (!out.empty()) return out;
  // A /31 or /32 has no network or broadcast address of its own.
  if (mask != 0 && (~mask) > 1) {
    if ((ip & ~mask) == 0) add(address + " is the network address of " + Subnet(line.ip, line.mask), false);
    if ((ip & ~mask) == ~mask) add(address + " is the broadcast address of " + Subnet(line.ip, line.mask), false);
  }
  if (line.gateway == line.ip) add(address + " is the line's own gateway", false);
  return out;
}

std::vector<Conflict> CheckPlanConflicts(const std::vector<PlanLine>& lines,
                                         const std::map<std::string, ADDPDeviceInfo>& found,
                                         const std::vector<HostAddress>& host) {
  // Where each device of the plan goes: a fixed address, or away (DHCP).
  std::map<std::string, const PlanLine*> planned;
  for (const PlanLine& line : lines) planned.emplace(FormatMac(line.mac.bytes), &line);
  // Who holds each address now, by the search.
  std::multimap<uint32_t, std::string> holders;
  for (const auto& [mac, device] : found)
    if (device.presentFields & ADDP_FIELD_IP) holders.emplace(device.ipAddress, mac);

  std::vector<Conflict> out;
  for (const PlanLine& line : lines) {
    if (line.dhcp) continue;
    bool impossible = false;
    for (Conflict& c : CheckLineAddresses(line)) {
      impossible = impossible || c.fixed;
      out.push_back(std::move(c));
    }
    if (impossible) continue;  // no device may have it: nothing more to say
    const std::string self = FormatMac(line.mac.bytes);
    const std::string address = "IP address " + FormatIpv4(line.ip);
    auto [from, to] = holders.equal_range(line.ip);
    for (auto at = from; at != to; ++at) {
      if (at->second == self) continue;
      const auto moves = planned.find(at->second);
      // A device that the plan gives another address, or DHCP, leaves it.
      if (moves != planned.end() && (moves->second->dhcp || moves->second->ip != line.ip)) continue;
      out.push_back({line.lineNumber,
                     address + " is held by " + at->second + " (found by the search), which the plan does not move",
                     false});
    }
    for (const HostAddress& h : host)
      if (h.address == line.ip) {
        out.push_back(
            {line.lineNumber,
             address + " is an address of this host" + (h.interfaceName.empty() ? "" : " (" + h.interfaceName + ")"),
             false});
        break;
      }
  }
  return out;
}

std::vector<Conflict> CheckSetNetwork(const MacAddress& mac, uint32_t ip, uint32_t mask, uint32_t gateway,
                                      const std::map<std::string, ADDPDeviceInfo>& found,
                                      const std::vector<HostAddress>& host) {
  // The plan file's own checks, on the line a plan would have for it.
  const Plan plan = ParsePlan(FormatMac(mac.bytes) + "," + FormatIpv4(ip) + "," + FormatIpv4(mask) + "," +
                              FormatIpv4(gateway) + "\n");
  std::vector<Conflict> out;
  for (const PlanError& e : plan.errors) out.push_back({0, e.message, true});
  if (!out.empty()) return out;
  for (Conflict c : CheckPlanConflicts(plan.lines, found, host)) {
    c.lineNumber = 0;
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::string> UnreachedSubnets(const std::vector<PlanLine>& lines, const std::vector<HostAddress>& host) {
  bool anyMask = false;
  for (const HostAddress& h : host) anyMask = anyMask || h.netmask != 0;
  std::vector<std::string> out;
  if (!anyMask) return out;                                                // the masks are not known: nothing to say
  std::map<std::pair<uint32_t, uint32_t>, std::vector<size_t>> unreached;  // (network, mask) -> lines
  std::vector<std::pair<uint32_t, uint32_t>> order;
  for (const PlanLine& line : lines) {
    if (line.dhcp) continue;
    bool reached = false;
    for (const HostAddress& h : host) {
      if (h.netmask == 0 || (Host(h.address) >> 24) == 127) continue;
      // Two subnets overlap when they agree on the bits both masks hold.
      if (((line.ip ^ h.address) & (line.mask & h.netmask)) == 0) reached = true;
    }
    if (reached) continue;
    const auto key = std::make_pair(line.ip & line.mask, line.mask);
    auto& numbers = unreached[key];
    if (numbers.empty()) order.push_back(key);
    numbers.push_back(line.lineNumber);
  }
  for (const auto& key : order) {
    const auto& numbers = unreached[key];
    std::string text = "no interface of this host is on " + FormatIpv4(key.first) + "/" + FormatIpv4(key.second) +
                       " (line" + (numbers.size() == 1 ? " " : "s ");
    for (size_t i = 0; i < numbers.size() && i < 5; ++i) text += (i ? ", " : "") + std::to_string(numbers[i]);
    if (numbers.size() > 5) text += " and " + std::to_string(numbers.size() - 5) + " more";
    out.push_back(text + "): its devices will answer ADDP but not IP from here");
  }
  return out;
}

bool ParseLineList(const char* text, std::set<size_t>* lines) {
  std::string_view rest(text);
  if (rest.empty()) return false;
  for (;;) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    size_t n = 0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), n);
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || n == 0) return false;
    lines->insert(n);
    if (comma == std::string_view::npos) return true;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace addpcli
