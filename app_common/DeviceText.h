// DeviceText.h - the texts both programs make from a device record: the MAC
// address and the record's text fields.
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

// The device's MAC address as the commands take it.
MacAddress DeviceMac(const ADDPDeviceInfo& device);

}  // namespace app

#endif  // APP_COMMON_DEVICETEXT_H
