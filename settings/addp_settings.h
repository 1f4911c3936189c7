// addp_settings.h - the administrator's settings of Scoutra, Setupra and
// addp: one small text file, shared by the three programs, toolkit-free.
//
// The file is UTF-8 text of lines "key = value". A line whose first
// character that is not a blank is '#' is a comment; blank lines are
// ignored; blanks around keys and values are dropped; keys this version
// does not know are ignored, so a later version may add keys. Known keys:
//
//   default-password   the devices' default root password, offered first in
//                      every password field and sent by addp when no
//                      password is given; an empty value offers none
//   receive-ports      FIRST-LAST, the local UDP ports (1024 to 65535) on
//                      which searches and commands receive the devices'
//                      answers, so that a firewall can let in UDP from port
//                      2362 to these ports only; default 23620-23651
//
// Where it is: the file named by the environment variable ADDP_SETTINGS
// when that is set and not empty; else, on Linux and other Unix systems,
// <sysconfdir>/addp-tools/addp.conf (/etc/addp-tools/addp.conf in the
// Debian packages); on Windows, addp.conf in the folder of the running
// program (the install folder).
//
// The file is readable by every user of the machine: it holds the default
// password that the devices ship with, not a secret of one user.
#ifndef ADDP_SETTINGS_H
#define ADDP_SETTINGS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace addpsettings {

inline constexpr const char* kEnvironmentVariable = "ADDP_SETTINGS";
inline constexpr const char* kDefaultPasswordKey = "default-password";
inline constexpr const char* kReceivePortsKey = "receive-ports";
// A settings file is a few lines; anything bigger is not one.
inline constexpr size_t kMaxFileSize = 64 * 1024;
// The longest password a device command carries (ADDP_MAX_PASSWORD).
inline constexpr size_t kMaxPasswordSize = 255;

struct PortRange {
  uint16_t first = 0;
  uint16_t last = 0;
};

// The range the library uses when the file sets none, and the one the
// shipped firewall rules name.
inline constexpr PortRange kDefaultReceivePorts{23620, 23651};

struct Settings {
  std::optional<std::string> defaultPassword;  // absent: the program's own default
  std::optional<PortRange> receivePorts;       // absent: the library's default range
};

// "FIRST-LAST" with 1024 <= FIRST <= LAST <= 65535 (blanks around the dash
// allowed).
std::optional<PortRange> ParsePortRange(std::string_view text);

// Parses the text of a settings file. False with *error set ("line N: ...")
// for a line that is not "key = value", a known key given twice, a value
// that is not UTF-8 or too long; the message never quotes a value.
bool ParseSettings(std::string_view text, Settings* settings, std::string* error);

// What reading the settings gave.
struct LoadResult {
  enum class State {
    kAbsent,  // no file at the usual place: the programs use their own defaults
    kRead,    // read and parsed: settings holds what the file sets
    kError,   // a file that is there but cannot be read or parsed: see error
  };
  State state = State::kAbsent;
  std::string path;   // the file looked at (UTF-8), for messages
  std::string error;  // for kError: path and what is wrong; never a value
  Settings settings;
};

// The file to read: ADDP_SETTINGS, else the installed place (see above).
// The bool is true when it came from ADDP_SETTINGS; such a file must exist.
struct SettingsPath {
  std::string path;  // UTF-8
  bool fromEnvironment = false;
};
SettingsPath SettingsFilePath();

// Reads one file. A missing file is kAbsent unless mustExist.
LoadResult LoadSettingsFile(const std::string& utf8Path, bool mustExist);

// Reads the file of SettingsFilePath().
LoadResult LoadSettings();

// The settings of this process: reads the file now (the programs do at
// start), keeps what it gave for DefaultPassword and returns it.
LoadResult ReadProcessSettings();

// The default password to offer: the file's default-password when set,
// else programText (the program's own, from its string table). Reads the
// file first if ReadProcessSettings has not yet; thread-safe.
std::string DefaultPassword(std::string_view programText);

}  // namespace addpsettings

#endif  // ADDP_SETTINGS_H
