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

// "02:4F:4B:01:02:03" or "02-4f-4b-01-02-03".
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
// rcPaths. source says which one it was; value and source are empty when
// neither gives one (the program then has no default and says so).
struct DefaultPassword {
  std::string value;
  std::string source;
};
DefaultPassword ResolveDefaultPassword(const char* environmentValue, const std::string* rcPaths, size_t rcPathCount);

}  // namespace addpcli

#endif  // ADDP_CLI_SUPPORT_H
