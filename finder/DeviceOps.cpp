/*
 * Turns device records into display texts and ADDP command failures into message boxes, and gives
 * the dialogs a reboot wait and a short-lived password buffer. Both detail formatters use
 * RecordTexts, which keeps the converted strings alive while they are formatted. For errors,
 * CommandError builds on ReadLastError and its result goes to ShowDeviceError. An error must be
 * read before the next ADDP call on the same handle, because that call can replace it.
 */
#include "DeviceOps.h"

#include <cstring>

#include "resource.h"
#include "secure_wipe.h"

namespace finder {

// The presence bit is tested first, so a record with that bit clear gives "N/A" even if
// dhcpEnabled holds 1.
const char* DhcpModeText(const ADDPDeviceInfo& device) {
  if ((device.presentFields & ADDP_FIELD_DHCP) == 0) return "N/A";
  return device.dhcpEnabled == 1 ? "Enabled" : "Disabled";
}

namespace {

ui::CString Dotted(uint32_t network) { return ui::DottedDecimal(network); }

// The record's addresses and texts in the forms both detail texts take.
struct RecordTexts {
  explicit RecordTexts(const ADDPDeviceInfo& d)
      : interfaceAddress(Dotted(d.interfaceAddress)),
        mac(MacText(d, false)),
        ip(Dotted(d.ipAddress)),
        mask(Dotted(d.subnetMask)),
        gateway(Dotted(d.gatewayAddress)),
        dns(Dotted(d.dnsAddress)),
        host(RecordText(d.hostName)),
        domain(RecordText(d.domain)),
        firmware(RecordText(d.firmwareRevision)),
        product(RecordText(d.productName)) {}
  ui::CString interfaceAddress, mac, ip, mask, gateway, dns, host, domain, firmware, product;
};

}  // namespace

ui::CString FormatIpViewText(const ADDPDeviceInfo& d) {
  const RecordTexts t(d);
  // Arguments are matched by position, so their order and cast types must agree with text 10018.
  // The product name is the 13th here but the 16th in FormatDeviceDetails, which puts three more
  // values before it.
  return ui::FormatString(ui::LoadStringOrEmpty(IDS_IP_VIEW_FORMAT), static_cast<unsigned long>(d.version),
                          t.interfaceAddress.GetString(), static_cast<unsigned long>(d.vendorId), t.mac.GetString(),
                          t.ip.GetString(), t.mask.GetString(), t.gateway.GetString(), t.dns.GetString(),
                          DhcpModeText(d), t.host.GetString(), t.domain.GetString(),
                          static_cast<unsigned>(d.radaZaduPort), t.product.GetString(),
                          static_cast<unsigned>(d.portCount), static_cast<unsigned>(d.advisory));
}

ui::CString FormatDeviceDetails(const ADDPDeviceInfo& d) {
  const RecordTexts t(d);
  return ui::FormatString(ui::LoadStringOrEmpty(IDS_DEVICE_INFO_FORMAT), static_cast<unsigned long>(d.version),
                          t.interfaceAddress.GetString(), static_cast<unsigned long>(d.vendorId), t.mac.GetString(),
                          t.ip.GetString(), t.mask.GetString(), t.gateway.GetString(), t.dns.GetString(),
                          DhcpModeText(d), t.host.GetString(), t.domain.GetString(),
                          static_cast<unsigned>(d.hardwareType), static_cast<unsigned>(d.hardwareRevision),
                          t.firmware.GetString(), static_cast<unsigned>(d.radaZaduPort), t.product.GetString(),
                          static_cast<unsigned>(d.portCount), static_cast<unsigned>(d.advisory));
}

void SetTextFromTable(ui::CWnd& window, int id) {
  ui::CString text = window.GetWindowText();
  if (ui::LoadString(text, id)) window.SetWindowText(text);
}

DeviceError ReadLastError(ADDPHandle handle) {
  DeviceError error;
  error.code = ADDPGetLastError(handle);
  char buffer[255] = {};
  ADDPGetLastErrorMessage(handle, buffer, sizeof buffer);
  // The length is bounded by the buffer, so a message that fills all 255 bytes without a
  // terminator is not read past its end.
  error.message.assign(buffer, strnlen(buffer, sizeof buffer));
  return error;
}

DeviceError CommandError(ADDPHandle handle, int32_t result) {
  DeviceError error = ReadLastError(handle);
  // With result -1, a recorded code 0 becomes -1, while a recorded -2 stays -2 and keeps its
  // message.
  if (result == -1 && error.code == 0) {
    error.code = -1;
    error.message.clear();
  }
  return error;
}

int ShowDeviceError(ui::CWnd* owner, ADDPHandle handle) { return ShowDeviceError(owner, ReadLastError(handle)); }

int ShowDeviceError(ui::CWnd* owner, const DeviceError& error) {
  ui::CString text =
      ui::FormatString(ui::LoadStringOrEmpty(IDS_DEVICE_ERROR), static_cast<int>(error.code), error.message.c_str());
  if (error.code == -2) text += ui::LoadStringOrEmpty(IDS_POWER_CYCLE_ADVICE);
  ui::MessageBox(owner, text, ui::ProgramName(), ui::MB_OK);
  return error.code;
}

bool WaitForDevice(ADDPHandle handle, const MacAddress& mac) {
  // A device that has not yet gone down could answer the first request at once and pass for
  // restarted, so the pause comes before the polling.
  ui::Sleep(kStepPauseMs);
  return app::WaitForDeviceToReturn(handle, mac);
}

// c_str() points into this copy, so the object has to outlive the command call that uses it.
PasswordBytes::PasswordBytes(const ui::CString& password) : m_bytes(password.str()) {}

PasswordBytes::~PasswordBytes() { addpsettings::SecureWipe(m_bytes); }

}  // namespace finder
