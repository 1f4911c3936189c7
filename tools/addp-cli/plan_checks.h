// plan_checks.h - the address checks that "addp apply" and "addp
// set-network" make before any command goes out: addresses no device may
// have, addresses of the line's own subnet that no device may have, and
// addresses that another device or this host already holds.
#ifndef ADDP_CLI_PLAN_CHECKS_H
#define ADDP_CLI_PLAN_CHECKS_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "addp.h"
#include "plan.h"
#include "problems.h"

namespace addpcli {

// The host's IPv4 addresses with their netmasks, loopback ones included
// (ReadHostAddresses). Empty when the table cannot be read.
std::vector<HostAddress> ListHostAddresses();

// A line's fault found by the checks. fixed: no option lets it through
// (0.0.0.0, broadcast, loopback, multicast, a zero mask); the others a
// technician may send on purpose with --allow-conflict.
struct Conflict {
  size_t lineNumber = 0;
  std::string message;
  bool fixed = false;
};

// The checks of one fixed-address line that need nothing but the line:
// 0.0.0.0 (and 0.x.x.x), 255.255.255.255, loopback, the ADDP group and
// other multicast addresses, a zero mask (fixed); the subnet's network
// and broadcast address (for masks up to /30) and the line's own gateway.
std::vector<Conflict> CheckLineAddresses(const PlanLine& line);

// Every check of a plan: the line checks, then the addresses that the
// devices found by the search hold (MAC text -> record) unless that device
// moves away in the same plan, and the host's own addresses. DHCP lines are
// not checked. In line order.
std::vector<Conflict> CheckPlanConflicts(const std::vector<PlanLine>& lines,
                                         const std::map<std::string, ADDPDeviceInfo>& found,
                                         const std::vector<HostAddress>& host);

// The checks of "addp set-network MAC IP MASK GATEWAY": those of a plan
// line (a contiguous mask, a gateway inside the subnet, as the plan file
// asks; these are fixed) and those of CheckPlanConflicts for a plan of that
// one line. lineNumber is 0 in every conflict.
std::vector<Conflict> CheckSetNetwork(const MacAddress& mac, uint32_t ip, uint32_t mask, uint32_t gateway,
                                      const std::map<std::string, ADDPDeviceInfo>& found,
                                      const std::vector<HostAddress>& host);

// Warnings for subnets of fixed lines that no address of the host reaches
// (the devices stay reachable by ADDP but not by IP from here): one line a
// subnet with the plan lines that ask for it.
std::vector<std::string> UnreachedSubnets(const std::vector<PlanLine>& lines, const std::vector<HostAddress>& host);

// --allow-conflict=LINE[,LINE...]: adds the line numbers to lines; false
// when the text is not a list of line numbers.
bool ParseLineList(const char* text, std::set<size_t>* lines);

}  // namespace addpcli

#endif  // ADDP_CLI_PLAN_CHECKS_H
