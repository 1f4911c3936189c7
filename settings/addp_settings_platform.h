// addp_settings_platform.h - what the settings reader asks of the system,
// one file per platform (addp_settings_posix.cpp, addp_settings_win32.cpp):
// where the file is (SettingsFilePath, addp_settings.h) and opening it.
#ifndef ADDP_SETTINGS_PLATFORM_H
#define ADDP_SETTINGS_PLATFORM_H

#include <cstdio>
#include <string>

namespace addpsettings::detail {

// Opens the file named by a UTF-8 path for reading bytes; null with errno
// set when it cannot.
FILE* OpenForReading(const std::string& utf8Path);

}  // namespace addpsettings::detail

#endif  // ADDP_SETTINGS_PLATFORM_H
