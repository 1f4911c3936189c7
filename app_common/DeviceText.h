// DeviceText.h - every text the programs make from a device record: the MAC
// address, the record's text fields, the DHCP mode, the columns of a list
// row and Scoutra's two descriptions of a device.
#ifndef APP_COMMON_DEVICETEXT_H
#define APP_COMMON_DEVICETEXT_H

#include "addp.h"
#include "ui.h"

namespace app {

// "aa:bb:cc:dd:ee:ff" (lower-case) or "AA:BB:CC:DD:EE:FF" (upper-case),
// bytes in record order.
ui::CString MacText(const ADDPDeviceInfo& device, bool upperCase);

// A text field of the record as UTF-8 bytes, at most 255 of them (a field
// that lacks its terminating NUL is cut there).
ui::CString RecordText(const char (&field)[256]);

// "N/A" when the answer did not carry the DHCP field, else "Enabled" for
// dhcpEnabled 1 and "Disabled" for any other value.
const char* DhcpModeText(const ADDPDeviceInfo& device);

// The columns of a device's row in the programs' lists: 0 the IP address
// (dotted decimal), 1 the upper-case MAC address, 2 the host name, 3 the
// product; empty for any other column.
inline constexpr int kListColumns = 4;
ui::CString ListColumnText(const ADDPDeviceInfo& device, int column);

// Scoutra's panel text of the main window and the details of its device
// information dialog: the format text formatId of the current language
// filled in from the record (the panel's format takes the record's fields
// without hardware type, hardware revision and firmware, the details'
// format all of them); empty when the format is missing.
ui::CString FormatIpViewText(const ADDPDeviceInfo& device, int formatId);
ui::CString FormatDeviceDetails(const ADDPDeviceInfo& device, int formatId);

// The device's MAC address as the commands take it.
MacAddress DeviceMac(const ADDPDeviceInfo& device);

}  // namespace app

#endif  // APP_COMMON_DEVICETEXT_H
