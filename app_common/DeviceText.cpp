#include "DeviceText.h"

#include <cstring>

#include "mac_text.h"

namespace app {

ui::CString MacText(const ADDPDeviceInfo& device, bool upperCase) {
  return ui::CString(addpsupport::FormatMac(device.macAddress, upperCase));
}

ui::CString RecordText(const char (&field)[256]) { return ui::CString(field, strnlen(field, 255)); }

const char* DhcpModeText(const ADDPDeviceInfo& device) {
  if ((device.presentFields & ADDP_FIELD_DHCP) == 0) return "N/A";
  return device.dhcpEnabled == 1 ? "Enabled" : "Disabled";
}

ui::CString ListColumnText(const ADDPDeviceInfo& device, int column) {
  switch (column) {
    case 0: return ui::DottedDecimal(device.ipAddress);
    case 1: return MacText(device, true);
    case 2: return RecordText(device.hostName);
    case 3: return RecordText(device.productName);
    default: return {};
  }
}

namespace {

// The record's addresses and texts in the forms both descriptions take.
struct RecordTexts {
  explicit RecordTexts(const ADDPDeviceInfo& d)
      : interfaceAddress(ui::DottedDecimal(d.interfaceAddress)),
        mac(MacText(d, false)),
        ip(ui::DottedDecimal(d.ipAddress)),
        mask(ui::DottedDecimal(d.subnetMask)),
        gateway(ui::DottedDecimal(d.gatewayAddress)),
        dns(ui::DottedDecimal(d.dnsAddress)),
        host(RecordText(d.hostName)),
        domain(RecordText(d.domain)),
        firmware(RecordText(d.firmwareRevision)),
        product(RecordText(d.productName)) {}
  ui::CString interfaceAddress, mac, ip, mask, gateway, dns, host, domain, firmware, product;
};

}  // namespace

ui::CString FormatIpViewText(const ADDPDeviceInfo& d, int formatId) {
  const RecordTexts t(d);
  return ui::FormatString(ui::LoadStringOrEmpty(formatId), static_cast<unsigned long>(d.version),
                          t.interfaceAddress.GetString(), static_cast<unsigned long>(d.vendorId), t.mac.GetString(),
                          t.ip.GetString(), t.mask.GetString(), t.gateway.GetString(), t.dns.GetString(),
                          DhcpModeText(d), t.host.GetString(), t.domain.GetString(),
                          static_cast<unsigned>(d.radaZaduPort), t.product.GetString(),
                          static_cast<unsigned>(d.portCount), static_cast<unsigned>(d.advisory));
}

ui::CString FormatDeviceDetails(const ADDPDeviceInfo& d, int formatId) {
  const RecordTexts t(d);
  return ui::FormatString(ui::LoadStringOrEmpty(formatId), static_cast<unsigned long>(d.version),
                          t.interfaceAddress.GetString(), static_cast<unsigned long>(d.vendorId), t.mac.GetString(),
                          t.ip.GetString(), t.mask.GetString(), t.gateway.GetString(), t.dns.GetString(),
                          DhcpModeText(d), t.host.GetString(), t.domain.GetString(),
                          static_cast<unsigned>(d.hardwareType), static_cast<unsigned>(d.hardwareRevision),
                          t.firmware.GetString(), static_cast<unsigned>(d.radaZaduPort), t.product.GetString(),
                          static_cast<unsigned>(d.portCount), static_cast<unsigned>(d.advisory));
}

MacAddress DeviceMac(const ADDPDeviceInfo& device) {
  MacAddress mac;
  std::memcpy(mac.bytes, device.macAddress, sizeof mac.bytes);
  return mac;
}

}  // namespace app
