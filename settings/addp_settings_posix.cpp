// Linux and other Unix systems: the file named by ADDP_SETTINGS, else the
// installed place; paths are bytes, as the system takes them.
#include <cstdio>
#include <cstdlib>

#include "addp_settings.h"
#include "addp_settings_platform.h"

namespace addpsettings {

SettingsPath SettingsFilePath() {
  if (const char* env = std::getenv(kEnvironmentVariable); env && *env) return {env, true};
#ifdef ADDP_SETTINGS_INSTALLED_PATH
  return {ADDP_SETTINGS_INSTALLED_PATH, false};
#else
  return {"/etc/addp-tools/addp.conf", false};
#endif
}

FILE* detail::OpenForReading(const std::string& utf8Path) { return std::fopen(utf8Path.c_str(), "rb"); }

}  // namespace addpsettings
