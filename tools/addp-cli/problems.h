// problems.h - the settings of a device that cannot work from this host,
// named: one stable code each and a short text. discover and watch show
// them; --problems keeps only the devices that have one.
#ifndef ADDP_CLI_PROBLEMS_H
#define ADDP_CLI_PROBLEMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "addp.h"

namespace addpcli {

// One IPv4 address of the host with its netmask (both in network byte
// order), and the interface that holds it.
struct HostAddress {
  std::string interfaceName;
  uint32_t address = 0;
  uint32_t netmask = 0;
  bool operator==(const HostAddress&) const = default;
};
using HostAddresses = std::vector<HostAddress>;

// The host's IPv4 addresses and their netmasks, from the system (the ADDP
// library lists the addresses only). Linux: getifaddrs. Windows:
// GetAdaptersAddresses, the prefix length of each unicast address. False
// when the system's table cannot be read.
bool ReadHostAddresses(HostAddresses* addresses);

// The entry of one host address; null when the address is not the host's.
const HostAddress* FindHostAddress(const HostAddresses& addresses, uint32_t address);

// The number of leading one bits of a netmask (network byte order), or -1
// when its one bits are not contiguous.
int PrefixLength(uint32_t netmask);

enum class ProblemCode {
  kOffSubnet,         // the address is on none of the subnets of the interface it answered on
  kAddressInUse,      // another device found answers with the same address
  kLinkLocal,         // 169.254.0.0/16: no DHCP server answered it
  kNoAddress,         // DHCP on and 0.0.0.0
  kGatewayOffSubnet,  // the gateway is outside the device's own subnet
};

// "off-subnet", "address-in-use", "link-local", "no-address",
// "gateway-off-subnet".
const char* ProblemCodeName(ProblemCode code);

// A problem's text holds addresses and MAC addresses only, never a text
// of the device or an interface name, and no comma: it goes into a CSV
// comment as it stands.
struct Problem {
  ProblemCode code;
  std::string text;
  bool operator==(const Problem&) const = default;
};
using Problems = std::vector<Problem>;

// The problems of each device of devices (in that order), judged against
// the others and the host's addresses, in the order of the codes above.
// A device that answered twice (same MAC) counts once for
// address-in-use. When the interface it answered on is not among
// addresses (it went away), no off-subnet is claimed.
std::vector<Problems> FindProblems(const std::vector<ADDPDeviceInfo>& devices, const HostAddresses& addresses);

// "off-subnet,address-in-use" (empty for none).
std::string ProblemCodeList(const Problems& problems);
// [{"code": "off-subnet", "text": "..."}, ...]
std::string ProblemsJson(const Problems& problems);

}  // namespace addpcli

#endif  // ADDP_CLI_PROBLEMS_H
