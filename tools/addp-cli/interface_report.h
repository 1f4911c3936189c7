// interface_report.h - what the addp client says about the host's
// interfaces: the table of `addp interfaces` and, after a search that
// found nothing, which interfaces it searched and the common causes.
#ifndef ADDP_CLI_INTERFACE_REPORT_H
#define ADDP_CLI_INTERFACE_REPORT_H

#include <string>
#include <vector>

#include "addp_settings.h"
#include "addp_interfaces.h"
#include "problems.h"

namespace addpcli {

using InterfaceList = std::vector<addp::platform::InterfaceEntry>;

// Why a search passes an interface over, in words ("down", "loopback",
// "no IPv4 address", "not multicast-capable", "address not yet usable");
// empty for a searched one.
const char* SkipReason(addp::platform::InterfaceUse use);

// The table of `addp interfaces`: a heading line, then one line per entry,
// each address with its prefix length from hosts ("192.168.1.10/24") when
// hosts holds it.
std::string InterfaceTable(const InterfaceList& entries, const HostAddresses& hosts = {});
// The same as a JSON array of objects (name, address, netmask,
// prefixLength, loopback, searched, reason).
std::string InterfaceJson(const InterfaceList& entries, const HostAddresses& hosts = {});

// How this system lets the devices' answers through its firewall: one or
// more command lines, the first the likeliest; or none, and why not
// (withheld, lines without their ends).
struct FirewallFix {
  std::vector<std::string> commands;
  std::vector<std::string> withheld;
};
// Linux: firewall-cmd where firewalld is installed, ufw where ufw is, and
// the plain nftables rule; Windows: the netsh rule for program (the
// running addp.exe). Each lets in UDP over IPv4 from port 2362 to the
// receive ports and nothing else (firewalld's service, which cannot name
// a source port: to the receive ports only).
FirewallFix FirewallFixFor(bool haveFirewalld, bool haveUfw, bool windows, const std::string& program,
                           addpsettings::PortRange ports);
// Windows, for a copy of program in a folder that not only administrators
// may change: no rule (a rule lets datagrams from the network reach
// whatever program has that name, which any user could then put there),
// and why.
FirewallFix WithheldForUnprotectedCopy(const std::string& program);
// This system's, for the receive ports in use (on Windows, withheld unless
// the running program and its folder are protected).
FirewallFix ThisSystemsFirewallFix(addpsettings::PortRange ports);

// The lines addp prints on standard error after a search that nobody
// answered (each ends with '\n'): the interfaces searched and passed over
// (with why), and the two common causes with what fixes each.
std::string NoAnswerDiagnosis(const InterfaceList& entries, bool tableRead, const FirewallFix& fix);

}  // namespace addpcli

#endif  // ADDP_CLI_INTERFACE_REPORT_H
