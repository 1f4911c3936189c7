// cli_support.h - the parts of the addp command-line client that do not
// talk to the network: argument forms, text output, the default password.
#ifndef ADDP_CLI_SUPPORT_H
#define ADDP_CLI_SUPPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "addp.h"

namespace addpcli {

// Exit codes of the addp program.
enum ExitCode : int {
  kExitOk = 0,
  kExitLocalError = 1,  // usage or local failure
  kExitRefused = 2,     // the device answered with a non-zero result
  kExitTimeout = 3,     // no answer in time
};

// The devices' factory root password, used only when neither
// ADDP_DEFAULT_PASSWORD nor the finder's string table (text 10033) gives
// the default.
inline constexpr const char* kFactoryDefaultPassword = "mxqe";

// "00:40:9D:01:02:03" or "00-40-9d-01-02-03".
std::optional<MacAddress> ParseMac(std::string_view text);
std::string FormatMac(const uint8_t mac[6]);
// Dotted quad to network byte order.
std::optional<uint32_t> ParseIpv4(std::string_view text);
std::string FormatIpv4(uint32_t networkOrder);

// A device text made safe for a terminal: valid UTF-8 passes, control
// characters (C0, DEL, C1) and bytes that are not UTF-8 become \xNN, and a
// backslash becomes "\\" so the form stays unambiguous.
std::string PlainText(std::string_view deviceText);

// A JSON string literal, quotes included. Bytes that are not UTF-8 are read
// as Latin-1 code points, so no byte of a device's text is lost.
std::string JsonString(std::string_view text);

// Text number id of an .rc string table (a line like   10033 "text"), the first
// one in the file; nullopt when absent or malformed.
std::optional<std::string> FindRcString(std::string_view rcText, unsigned id);

// Where the default password comes from, in order: the environment variable
// ADDP_DEFAULT_PASSWORD, text 10033 of the first readable strings.rc among
// rcPaths, kFactoryDefaultPassword. source says which one it was.
struct DefaultPassword {
  std::string value;
  std::string source;
};
DefaultPassword ResolveDefaultPassword(const char* environmentValue, const std::string* rcPaths, size_t rcPathCount);

}  // namespace addpcli

#endif  // ADDP_CLI_SUPPORT_H
