/*
 * Checks the settings each device reported against the host's own IPv4 addresses and the other
 * devices, and words every mismatch as a code with a text. ReadHostAddresses fills the address
 * table from the system; FindProblems takes that table and the devices and returns one problem
 * list per device, at the same index. ProblemCodeList and ProblemsJson turn one such list into
 * output. Addresses and masks stay in network byte order, so masking and equality work on them
 * directly; they are converted only where the order of the bits matters.
 */
#include "problems.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

#include <cstring>
#include <map>
#include <set>

#include "cli_support.h"

namespace addpcli {
namespace {

uint32_t HostOrder(uint32_t networkOrder) { return ntohl(networkOrder); }

// A value counts only when its presence bit is set, so an address that was not reported differs
// from a reported 0.0.0.0.
bool HasField(const ADDPDeviceInfo& d, uint32_t bit) { return (d.presentFields & bit) != 0; }

// "10.1.0.0/16", or "10.1.0.0 mask 255.0.255.0" for a mask that is not
// contiguous.
std::string SubnetText(uint32_t address, uint32_t mask) {
  const int prefix = PrefixLength(mask);
  if (prefix < 0) return FormatIpv4(address & mask) + " mask " + FormatIpv4(mask);
  return FormatIpv4(address & mask) + "/" + std::to_string(prefix);
}

bool SameSubnet(uint32_t a, uint32_t b, uint32_t mask) { return (a & mask) == (b & mask); }

}  // namespace

#if defined(_WIN32)
// The IP helper comes from the system folder only, never as an import: it
// is not one of the system's known DLLs, so an import would be looked for
// in the program's own folder first, where whoever can write there (a
// portable copy in Downloads) could plant one. The library loads it the
// same way; Windows 7 without the update that knows
// LOAD_LIBRARY_SEARCH_SYSTEM32 takes the full path instead.
using GetAdaptersAddressesFn = ULONG(WINAPI*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES, PULONG);

GetAdaptersAddressesFn SystemGetAdaptersAddresses() {
  // The lambda runs once, on the first call, even with concurrent callers. A null result is kept
  // as well, so a failed load is not tried again. The module is never freed, because the pointer
  // must stay valid.
  static const GetAdaptersAddressesFn function = [] {
    HMODULE module = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
      wchar_t path[MAX_PATH];
      const UINT n = GetSystemDirectoryW(path, MAX_PATH);
      static const wchar_t kName[] = L"\\iphlpapi.dll";
      // On success n leaves out the terminating null; when the buffer is too small it is the size
      // needed, so the sum catches that too. kName counts 14 with its null: a 19-character folder
      // needs 33 places.
      if (n == 0 || n + sizeof kName / sizeof kName[0] > MAX_PATH) return GetAdaptersAddressesFn{};
      std::memcpy(path + n, kName, sizeof kName);
      module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module == nullptr) return GetAdaptersAddressesFn{};
    return reinterpret_cast<GetAdaptersAddressesFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetAdaptersAddresses")));
  }();
  return function;
}

bool ReadHostAddresses(HostAddresses* addresses) {
  addresses->clear();
  const GetAdaptersAddressesFn getAdaptersAddresses = SystemGetAdaptersAddresses();
  if (getAdaptersAddresses == nullptr) return false;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  // Starting rc as an overflow lets the loop begin. Each overflow leaves the needed size in size,
  // and the table can grow between two calls, hence several attempts.
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = getAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                              nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  // A host without addresses is a successful read with an empty list; an overflow that outlasts
  // the attempts fails on the next line.
  if (rc == ERROR_NO_DATA) return true;
  if (rc != NO_ERROR) return false;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
    for (IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
      if (!u->Address.lpSockaddr || u->Address.lpSockaddr->sa_family != AF_INET) continue;
      HostAddress h;
      // The name belongs to the adapter, so all its addresses share it; FindProblems gathers an
      // interface's subnets by that name.
      h.interfaceName = a->AdapterName ? a->AdapterName : "";
      h.address = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr)->sin_addr.s_addr;
      const unsigned prefix = u->OnLinkPrefixLength > 32 ? 32 : u->OnLinkPrefixLength;
      // Prefix 24 gives 0xFFFFFFFF << 8 = 0xFFFFFF00, or 255.255.255.0. Prefix 0 is set apart
      // because shifting a 32-bit value by 32 is undefined.
      h.netmask = prefix == 0 ? 0 : htonl(0xFFFFFFFFu << (32 - prefix));
      addresses->push_back(h);
    }
  }
  return true;
}
#else
bool ReadHostAddresses(HostAddresses* addresses) {
  addresses->clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    HostAddress h;
    h.interfaceName = i->ifa_name ? i->ifa_name : "";
    h.address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    // Without an IPv4 netmask the entry keeps 0, under which SameSubnet matches every address, so
    // no off-subnet is reported through that interface.
    if (i->ifa_netmask && i->ifa_netmask->sa_family == AF_INET)
      h.netmask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
    addresses->push_back(h);
  }
  freeifaddrs(list);
  return true;
}
#endif

const HostAddress* FindHostAddress(const HostAddresses& addresses, uint32_t address) {
  // The result points into the caller's vector and is valid only while that vector is unchanged.
  // If two interfaces hold the same address, the first entry wins.
  for (const HostAddress& h : addresses)
    if (h.address == address) return &h;
  return nullptr;
}

int PrefixLength(uint32_t netmask) {
  const uint32_t m = HostOrder(netmask);
  int n = 0;
  while (n < 32 && (m & (0x80000000u >> n))) ++n;
  const uint32_t expected = n == 0 ? 0 : 0xFFFFFFFFu << (32 - n);
  return m == expected ? n : -1;
}

const char* ProblemCodeName(ProblemCode code) {
  switch (code) {
    case ProblemCode::kOffSubnet: return "off-subnet";
    case ProblemCode::kAddressInUse: return "address-in-use";
    case ProblemCode::kLinkLocal: return "link-local";
    case ProblemCode::kNoAddress: return "no-address";
    case ProblemCode::kGatewayOffSubnet: return "gateway-off-subnet";
  }
  return "";
}

std::vector<Problems> FindProblems(const std::vector<ADDPDeviceInfo>& devices, const HostAddresses& addresses) {
  // Which MACs answer with each address (0.0.0.0 is no address to share).
  std::map<uint32_t, std::set<std::string>> holders;
  // A separate first pass, so that a device is also compared with those after it in the list. The
  // set keeps the MACs sorted, which gives the texts a steady order.
  for (const ADDPDeviceInfo& d : devices)
    if (HasField(d, ADDP_FIELD_IP) && d.ipAddress != 0) holders[d.ipAddress].insert(FormatMac(d.macAddress));

  std::vector<Problems> out;
  out.reserve(devices.size());
  for (const ADDPDeviceInfo& d : devices) {
    Problems p;
    const bool hasIp = HasField(d, ADDP_FIELD_IP);
    const bool dhcpOn = HasField(d, ADDP_FIELD_DHCP) && d.dhcpEnabled == 1;
    const bool noAddress = hasIp && d.ipAddress == 0 && dhcpOn;
    const std::string ip = FormatIpv4(d.ipAddress);
    if (hasIp && !noAddress) {
      // The subnets of the interface it answered on: every address of the
      // interface that holds interfaceAddress.
      if (const HostAddress* via = FindHostAddress(addresses, d.interfaceAddress)) {
        bool onSubnet = false;
        for (const HostAddress& h : addresses)
          if (h.interfaceName == via->interfaceName && SameSubnet(h.address, d.ipAddress, h.netmask)) onSubnet = true;
        if (!onSubnet)
          p.push_back({ProblemCode::kOffSubnet, ip + " is on none of the subnets of interface " +
                                                    FormatIpv4(via->address) + " (" +
                                                    SubnetText(via->address, via->netmask) + ")"});
      }
    }
    if (hasIp && d.ipAddress != 0) {
      const std::string self = FormatMac(d.macAddress);
      std::string others;
      size_t count = 0;
      // The entry exists, since the same condition filled the map above. With A, B and C on one
      // address, A's text reads "B and C also answer with" it.
      for (const std::string& mac : holders[d.ipAddress])
        if (mac != self) others += (count++ ? " and " : "") + mac;
      if (count > 0)
        p.push_back(
            {ProblemCode::kAddressInUse, others + (count == 1 ? " also answers" : " also answer") + " with " + ip});
    }
    // In host order 169.254.x.x starts with 0xA9FE on every CPU. The test does not depend on the
    // subnet test, so a device can have both problems.
    if (hasIp && (HostOrder(d.ipAddress) & 0xFFFF0000u) == 0xA9FE0000u)
      p.push_back({ProblemCode::kLinkLocal, ip + " is link-local: no DHCP server answered it"});
    if (noAddress) p.push_back({ProblemCode::kNoAddress, "DHCP is on and it has no address (0.0.0.0)"});
    if (hasIp && d.ipAddress != 0 && HasField(d, ADDP_FIELD_MASK) && HasField(d, ADDP_FIELD_GATEWAY) &&
        d.gatewayAddress != 0 && !SameSubnet(d.gatewayAddress, d.ipAddress, d.subnetMask))
      p.push_back({ProblemCode::kGatewayOffSubnet, "gateway " + FormatIpv4(d.gatewayAddress) +
                                                       " is outside its subnet " +
                                                       SubnetText(d.ipAddress, d.subnetMask)});
    // Pushed even when empty, because callers pair the lists with the devices by index.
    out.push_back(std::move(p));
  }
  return out;
}

std::string ProblemCodeList(const Problems& problems) {
  // DevicePicture::Reassess compares problem lists by this string, so it relies on FindProblems
  // adding the codes in a fixed order.
  std::string out;
  for (const Problem& p : problems) out += (out.empty() ? "" : ",") + std::string(ProblemCodeName(p.code));
  return out;
}

std::string ProblemsJson(const Problems& problems) {
  std::string out = "[";
  for (size_t i = 0; i < problems.size(); ++i) {
    if (i) out += ", ";
    out += "{\"code\": " + JsonString(ProblemCodeName(problems[i].code)) +
           ", \"text\": " + JsonString(problems[i].text) + "}";
  }
  return out + "]";
}

}  // namespace addpcli
