// addp_interfaces.h - the host's interface table as the library's searches
// see it, for the project's own programs: `addp interfaces` shows it, and
// addp says after a search nobody answered which interfaces it searched.
//
// Internal to the programs: libaddp.so does not export ListInterfaces, and
// this header is not installed.
#ifndef ADDP_INTERFACES_H
#define ADDP_INTERFACES_H

#include <cstdint>
#include <string>
#include <vector>

namespace addp::platform {

// Whether a search uses an interface address, and if not, why.
enum class InterfaceUse : uint8_t {
  kSearched,     // a search sends its request and listens on this address
  kDown,         // the interface is not up
  kLoopback,     // a loopback interface, while another interface is up
  kNoIpv4,       // the interface has no IPv4 address
  kNoMulticast,  // the interface cannot send multicast
  kNotUsable,    // the address cannot be used yet (still tentative, or a duplicate)
};

// One interface address of the host's interface table (an interface without
// an IPv4 address: one entry with address 0).
struct InterfaceEntry {
  std::string name;      // the system's name (Windows: the adapter's friendly name, UTF-8)
  uint32_t address = 0;  // IPv4, network byte order
  bool loopback = false;
  InterfaceUse use = InterfaceUse::kSearched;
};

// The host's interface table as a search sees it, in the order the system
// lists it: an IPv4 address of every interface that is up, except loopback,
// is searched, when the interface can send multicast; the loopback
// address(es) only when no other interface is searched. No name lookup of
// any kind (the host's own name is never resolved). Entries for the
// interfaces a search passes over say why.
// Linux: SIOCGIFCONF for the addresses, SIOCGIFFLAGS for IFF_UP,
// IFF_LOOPBACK and IFF_MULTICAST (loopback delivers multicast without the
// flag), if_nameindex for the interfaces without an IPv4 address.
// Windows: GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST |
// GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER); an adapter is up
// with OperStatus == IfOperStatusUp, cannot multicast with
// IP_ADAPTER_NO_MULTICAST, is loopback with IF_TYPE_SOFTWARE_LOOPBACK; an
// address is usable with DadState == IpDadStatePreferred.
// Returns false (and no entries) when the table cannot be read at all
// (e.g. no descriptor for the query); true with an empty list when the
// host has no interface.
bool ListInterfaces(std::vector<InterfaceEntry>* entries);

}  // namespace addp::platform

#endif  // ADDP_INTERFACES_H
