// cli_support.h - the parts of the addp command-line client that do not
// talk to the network: argument forms, text output, the default password.
#ifndef ADDP_CLI_SUPPORT_H
#define ADDP_CLI_SUPPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "addp.h"
#include "addp_settings.h"

namespace addpcli {

// Exit statuses of the addp program.
enum ExitCode : int {
  kExitOk = 0,
  kExitLocalError = 1,  // local failure: no interface or socket, no password, a bad settings file
  kExitUsage = 2,       // the command line is wrong (as for other Unix tools)
  kExitTimeout = 3,     // no answer in time
  kExitRefused = 4,     // the device answered with a non-zero result
  // 5, 6 and 130: apply (apply.h)
  kExitAnswersLost = 7,  // discover: answers were lost, devices may be missing
};

// "02:4F:4B:01:02:03" or "02-4f-4b-01-02-03".
std::optional<MacAddress> ParseMac(std::string_view text);
std::string FormatMac(const uint8_t mac[6]);
// Dotted quad to network byte order.
std::optional<uint32_t> ParseIpv4(std::string_view text);
std::string FormatIpv4(uint32_t networkOrder);

// A device text made safe for a terminal: valid UTF-8 passes, control
// characters (C0, DEL, C1), invisible format characters (direction
// overrides and isolates such as U+202E, zero-width characters, the
// byte-order mark, tags; U+2028 and U+2029) and bytes that are not UTF-8
// become \xNN (each byte of the character), and a backslash becomes "\\"
// so the form stays unambiguous.
std::string PlainText(std::string_view deviceText);

// Whether a spreadsheet would take the text for a formula: its first
// character other than white space (ASCII or Unicode) is = + - @ or one of
// their full-width forms (U+FF1D, U+FF0B, U+FF0D, U+FF20).
bool LooksLikeFormula(std::string_view text);

// What discover says on standard error after a search that ended (its
// result not -1) with this last error: the library leaves -1 and a message
// that counts the answers dropped (its queue full, the system's buffers
// full) when any were. Empty when nothing was lost.
std::string LossReport(int32_t lastErrorCode, std::string_view lastErrorMessage);

// A JSON string literal, quotes included. Control and invisible format
// characters (as PlainText) become \uXXXX (a surrogate pair past U+FFFF).
// Bytes that are not UTF-8 are read as Latin-1 code points, so no byte of a
// device's text is lost.
std::string JsonString(std::string_view text);

// The devices' default password, for a command given no password: the
// environment variable ADDP_DEFAULT_PASSWORD when set and not empty, else
// default-password of the settings file (empty there means none). source
// names where it came from; when there is none, error says why (a settings
// file that cannot be used, or none configured) and value is empty. No
// password is built into the program.
struct DefaultPassword {
  std::string value;
  std::string source;
  std::string error;
};
DefaultPassword ResolveDefaultPassword(const char* environmentValue, const addpsettings::LoadResult& settings);

}  // namespace addpcli

#endif  // ADDP_CLI_SUPPORT_H
