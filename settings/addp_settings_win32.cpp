// Windows: the file named by ADDP_SETTINGS, else addp.conf in the folder of
// the running program; paths are UTF-16 for the system, UTF-8 for us.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "addp_settings.h"
#include "addp_settings_platform.h"
#include "wide_text.h"

namespace addpsettings {

SettingsPath SettingsFilePath() {
  using addpsupport::Utf8Text;
  if (const wchar_t* env = _wgetenv(L"ADDP_SETTINGS"); env && *env) return {Utf8Text(env), true};
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {"addp.conf", false};
    if (n < buffer.size()) {
      std::wstring path(buffer.data(), n);
      const size_t slash = path.find_last_of(L"\\/");
      path = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"addp.conf";
      return {Utf8Text(path), false};
    }
    if (buffer.size() >= 32768) return {"addp.conf", false};
    buffer.resize(buffer.size() * 2);
  }
}

FILE* detail::OpenForReading(const std::string& utf8Path) {
  return _wfopen(addpsupport::WideText(utf8Path).c_str(), L"rb");
}

}  // namespace addpsettings
