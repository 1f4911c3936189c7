// mac_text.h - a MAC address as text: "02:4F:4B:01:02:03", the form the
// programs show and read (addp's arguments and plan files, the simulator's
// device files).
#ifndef ADDP_SUPPORT_MAC_TEXT_H
#define ADDP_SUPPORT_MAC_TEXT_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace addpsupport {

using MacBytes = std::array<uint8_t, 6>;

// Six groups of two hex digits (either case), separated by ':' or by '-'
// (one kind throughout): "02:4F:4B:01:02:03" or "02-4f-4b-01-02-03".
std::optional<MacBytes> ParseMac(std::string_view text);

// "02:4F:4B:01:02:03", or with lower-case digits ("02:4f:4b:01:02:03").
std::string FormatMac(const uint8_t mac[6], bool upperCase = true);

}  // namespace addpsupport

#endif  // ADDP_SUPPORT_MAC_TEXT_H
