#include "addp_settings.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "addp_settings_platform.h"
#include "secure_wipe.h"
#include "text_lines.h"
#include "utf8.h"

namespace addpsettings {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Well-formed UTF-8 without control characters other than tab.
bool IsPlainUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t n = addpsupport::Utf8Sequence(s, i, &cp);
    if (n == 0 || (cp < 0x20 && cp != '\t') || cp == 0x7F) return false;
    i += n;
  }
  return true;
}

std::string LineError(size_t line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// Wipes a buffer that held the file's text (it may hold a password).
void Wipe(std::string& s) { addpsupport::SecureWipe(s); }

}  // namespace

std::optional<PortRange> ParsePortRange(std::string_view text) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto port = [](std::string_view digits) -> std::optional<uint16_t> {
    digits = Trim(digits);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value < 1024 || value > 65535)
      return std::nullopt;
    return static_cast<uint16_t>(value);
  };
  const auto first = port(text.substr(0, dash)), last = port(text.substr(dash + 1));
  if (!first || !last || *last < *first) return std::nullopt;
  return PortRange{*first, *last};
}

bool ParseSettings(std::string_view text, Settings* settings, std::string* error) {
  *settings = Settings{};
  size_t passwordLine = 0, portsLine = 0;
  addpsupport::TextLines lines(text);  // a byte-order mark and CRLF, as Windows editors write them
  std::string_view line;
  while (lines.Next(&line)) {
    const size_t lineNumber = lines.Number();
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (!IsPlainUtf8(line)) {
      *error = LineError(lineNumber, "not UTF-8 text");
      return false;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      *error = LineError(lineNumber, "not a \"key = value\" line");
      return false;
    }
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (key.empty()) {
      *error = LineError(lineNumber, "no key before '='");
      return false;
    }
    if (key == kReceivePortsKey) {
      if (portsLine != 0) {
        *error = LineError(lineNumber,
                           std::string(kReceivePortsKey) + " is already set on line " + std::to_string(portsLine));
        return false;
      }
      settings->receivePorts = ParsePortRange(value);
      if (!settings->receivePorts) {
        *error = LineError(lineNumber,
                           std::string(kReceivePortsKey) + " is not FIRST-LAST with 1024 <= FIRST <= LAST <= 65535");
        return false;
      }
      portsLine = lineNumber;
      continue;
    }
    if (key != kDefaultPasswordKey) continue;  // a key of another version
    if (passwordLine != 0) {
      *error = LineError(lineNumber,
                         std::string(kDefaultPasswordKey) + " is already set on line " + std::to_string(passwordLine));
      return false;
    }
    if (value.size() > kMaxPasswordSize) {
      *error = LineError(lineNumber, std::string(kDefaultPasswordKey) + " is longer than " +
                                         std::to_string(kMaxPasswordSize) + " bytes");
      return false;
    }
    passwordLine = lineNumber;
    settings->defaultPassword = std::string(value);
  }
  return true;
}

LoadResult LoadSettingsFile(const std::string& utf8Path, bool mustExist) {
  LoadResult result;
  result.path = utf8Path;
  auto fail = [&](const std::string& what) {
    result.state = LoadResult::State::kError;
    result.error = "settings file " + utf8Path + ": " + what;
    return result;
  };
  FILE* file = detail::OpenForReading(utf8Path);
  if (!file) {
    const int err = errno;
    if (err == ENOENT && !mustExist) return result;
    return fail(err == ENOENT ? "no such file" : std::strerror(err));
  }
  std::string text;
  char chunk[4096];
  bool tooBig = false;
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (text.size() + n > kMaxFileSize) {
      tooBig = true;
      break;
    }
    text.append(chunk, n);
  }
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  addpsupport::SecureWipe(chunk, sizeof chunk);
  if (readError) {
    Wipe(text);
    return fail("cannot be read (is it a folder?)");
  }
  if (tooBig) {
    Wipe(text);
    return fail("larger than " + std::to_string(kMaxFileSize / 1024) + " KiB");
  }
  std::string error;
  const bool ok = ParseSettings(text, &result.settings, &error);
  Wipe(text);
  if (!ok) return fail(error);
  result.state = LoadResult::State::kRead;
  return result;
}

LoadResult LoadSettings() {
  const SettingsPath where = SettingsFilePath();
  // A file named by the environment must exist; a missing one at the default place is no error.
  return LoadSettingsFile(where.path, where.fromEnvironment);
}

namespace {
std::mutex processMutex;
std::optional<LoadResult> processSettings;
}  // namespace

LoadResult ReadProcessSettings() {
  LoadResult loaded = LoadSettings();
  const std::lock_guard<std::mutex> lock(processMutex);
  processSettings = loaded;
  return loaded;
}

std::string DefaultPassword(std::string_view programText) {
  {
    // The lock must end with this block, because ReadProcessSettings below takes the same
    // non-recursive mutex.
    const std::lock_guard<std::mutex> lock(processMutex);
    if (processSettings) {
      // The state is checked too, since a parse that failed on a later line can leave a password
      // from an earlier one in settings.
      if (processSettings->state == LoadResult::State::kRead && processSettings->settings.defaultPassword)
        return *processSettings->settings.defaultPassword;
      return std::string(programText);
    }
  }
  ReadProcessSettings();
  // processSettings is now filled, even after a failed load, so this second call returns from the
  // block above.
  return DefaultPassword(programText);
}

}  // namespace addpsettings
