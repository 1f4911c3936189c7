#include "output.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli_support.h"
#include "device_view.h"

namespace addpcli {

namespace {

std::string Text(const char* value) { return PlainText(std::string_view(value, strnlen(value, 256))); }

}  // namespace

void PrintJsonDevice(const ADDPDeviceInfo& d, const char* indent) {
  std::printf("%s%s", indent, DeviceJson(d).c_str());
}

void PrintDeviceDetails(const ADDPDeviceInfo& d) {
  const uint32_t f = d.presentFields;
  auto line = [](const char* name, const std::string& value) { std::printf("%-18s %s\n", name, value.c_str()); };
  auto absent = std::string("N/A");
  line("MAC address:", (f & ADDP_FIELD_MAC) ? FormatMac(d.macAddress) : absent);
  line("Interface:", FormatIpv4(d.interfaceAddress));
  line("IP address:", (f & ADDP_FIELD_IP) ? FormatIpv4(d.ipAddress) : absent);
  line("Subnet mask:", (f & ADDP_FIELD_MASK) ? FormatIpv4(d.subnetMask) : absent);
  line("Gateway:", (f & ADDP_FIELD_GATEWAY) ? FormatIpv4(d.gatewayAddress) : absent);
  line("DNS:", (f & ADDP_FIELD_DNS) ? FormatIpv4(d.dnsAddress) : absent);
  line("DHCP:", (f & ADDP_FIELD_DHCP) ? (d.dhcpEnabled == 1 ? "Enabled" : "Disabled") : absent);
  line("Host name:", (f & ADDP_FIELD_HOST_NAME) ? Text(d.hostName) : absent);
  line("Domain:", (f & ADDP_FIELD_DOMAIN) ? Text(d.domain) : absent);
  line("Product:", (f & ADDP_FIELD_PRODUCT_NAME) ? Text(d.productName) : absent);
  line("Firmware:", (f & ADDP_FIELD_FW_REVISION) ? Text(d.firmwareRevision) : absent);
  line("Hardware type:", (f & ADDP_FIELD_HW_TYPE) ? std::to_string(d.hardwareType) : absent);
  line("Hardware revision:", (f & ADDP_FIELD_HW_REVISION) ? std::to_string(d.hardwareRevision) : absent);
  line("Port count:", (f & ADDP_FIELD_PORT_COUNT) ? std::to_string(d.portCount) : absent);
  line("RadaZadu port:", (f & ADDP_FIELD_RADAZADU_PORT) ? std::to_string(d.radaZaduPort) : absent);
  line("Advisory:", (f & ADDP_FIELD_ADVISORY) ? std::to_string(d.advisory) : absent);
}

}  // namespace addpcli
