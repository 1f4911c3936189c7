/*
 * Turns the fixed-size fields of a device record into strings and a MAC value. RecordText measures
 * with strnlen, so it stays inside the array even when no NUL ends the text.
 */
#include "DeviceText.h"

#include <cstring>

namespace app {

ui::CString MacText(const ADDPDeviceInfo& device, bool upperCase) {
  const uint8_t* m = device.macAddress;
  return ui::FormatString(upperCase ? "%02X:%02X:%02X:%02X:%02X:%02X" : "%02x:%02x:%02x:%02x:%02x:%02x", unsigned(m[0]),
                          unsigned(m[1]), unsigned(m[2]), unsigned(m[3]), unsigned(m[4]), unsigned(m[5]));
}

ui::CString RecordText(const char (&field)[256]) { return ui::CString(field, strnlen(field, 255)); }

MacAddress DeviceMac(const ADDPDeviceInfo& device) {
  MacAddress mac;
  std::memcpy(mac.bytes, device.macAddress, sizeof mac.bytes);
  return mac;
}

}  // namespace app
