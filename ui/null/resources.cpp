// resources.cpp - the null backend's resources: the programs' resource
// scripts built into them (ui_add_program_resources) read into the common
// resource module, strings of the thread's language, pictures behind
// handles (their size read from the PNG header), the user's language from
// the locale variables, the program's start.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "hooks_internal.h"
#include "ui_internal.h"

namespace ui {

namespace {

using Files = std::map<std::string, std::string>;  // name -> bytes

std::map<std::string, Files>& Programs() {
  static std::map<std::string, Files> programs;
  return programs;
}

constexpr const char* kRoot = "builtin:";

// The built-in file of a path the resource module made ("builtin:<program>/<name>").
const std::string* FileAt(const CString& path) {
  const std::string& p = path.str();
  if (p.rfind(kRoot, 0) != 0) return nullptr;
  const size_t slash = p.find('/', std::strlen(kRoot));
  if (slash == std::string::npos) return nullptr;
  auto program = Programs().find(p.substr(std::strlen(kRoot), slash - std::strlen(kRoot)));
  if (program == Programs().end()) return nullptr;
  auto file = program->second.find(p.substr(slash + 1));
  return file == program->second.end() ? nullptr : &file->second;
}

// A PNG file's width and height (its IHDR chunk).
Size PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {};
  auto be32 = [&](size_t at) {
    return static_cast<int>(
        (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
        (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]));
  };
  return Size{be32(16), be32(20)};
}

struct PictureStore {
  std::mutex mu;
  std::deque<IconHandle> icons;
  std::deque<BitmapHandle> bitmaps;
  std::map<std::string, HICON> iconsByPath;
  std::map<std::string, HBITMAP> bitmapsByPath;
};

PictureStore& Pictures() {
  static PictureStore* store = new PictureStore;  // handles stay valid for the whole process
  return *store;
}

}  // namespace

bool null::RegisterProgramFiles(const char* program, const EmbeddedFile* files, size_t count) {
  Files& target = Programs()[program];
  for (size_t i = 0; i < count; ++i)
    target[files[i].name] = std::string(reinterpret_cast<const char*>(files[i].data), files[i].size);
  return true;
}

bool LoadProgramResources(const CString& program, CString* error) {
  auto it = Programs().find(program.str());
  ResourceModule& module = ResourceModule::Current();
  module.Clear();
  bool any = false;
  if (it != Programs().end()) {
    const CString base = CString(kRoot) + program;
    for (const auto& [name, bytes] : it->second) {
      if (name.size() < 3 || name.compare(name.size() - 3, 3, ".rc") != 0) continue;
      any = true;
      if (!module.LoadScriptText(
              CString(bytes), base, error, [](const CString& path) { return FileAt(path) != nullptr; },
              base + "/" + CString(name))) {
        module.Clear();
        return false;
      }
    }
  }
  if (!any && error) *error = CString("no resource scripts built in for ") + program;
  return any;
}

bool LoadString(CString& target, int id) {
  std::optional<CString> s = ResourceModule::Current().FindString(id);
  if (!s) return false;
  target = *s;
  return true;
}

CString LoadStringOrEmpty(int id) { return ResourceModule::Current().FindString(id).value_or(CString()); }

HBITMAP LoadBitmap(int id) {
  const CString path = ResourceModule::Current().PicturePath(id, true);
  const std::string* bytes = FileAt(path);
  if (bytes == nullptr) return nullptr;
  PictureStore& store = Pictures();
  std::lock_guard<std::mutex> lock(store.mu);
  auto it = store.bitmapsByPath.find(path.str());
  if (it != store.bitmapsByPath.end()) return it->second;
  store.bitmaps.push_back(BitmapHandle{path, PngSize(*bytes)});
  return store.bitmapsByPath[path.str()] = &store.bitmaps.back();
}

HICON LoadIcon(int id) {
  const CString path = ResourceModule::Current().PicturePath(id, false);
  if (FileAt(path) == nullptr) return nullptr;
  PictureStore& store = Pictures();
  std::lock_guard<std::mutex> lock(store.mu);
  auto it = store.iconsByPath.find(path.str());
  if (it != store.iconsByPath.end()) return it->second;
  store.icons.push_back(IconHandle{path});
  return store.iconsByPath[path.str()] = &store.icons.back();
}

Size GetBitmapSize(HBITMAP bitmap) { return bitmap != nullptr ? bitmap->size : Size{}; }

// ---- language -----------------------------------------------------------------

// The locale variables as the C library reads them: LC_ALL, LC_MESSAGES,
// LANG, the first one set; its language ("pl" of "pl_PL.UTF-8") against the
// language of each row's locale, else the default.
uint16_t ChooseUserLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view wanted(value, std::strcspn(value, "_.@"));
    for (const Language& language : Languages()) {
      const std::string_view rowLocale(language.locale);
      if (!wanted.empty() && rowLocale.substr(0, rowLocale.find('_')) == wanted) return language.id;
    }
    return DefaultLanguage().id;
  }
  return DefaultLanguage().id;
}

void ApplyLanguage(uint16_t language) { SetThreadLanguage(language); }

// ---- the program --------------------------------------------------------------------

int RunProgram(int, char**, const ProgramInfo& info, const std::function<void()>& initInstance) {
  detail::IsUiThread();  // this thread is the user-interface thread
  SetProgramName(info.name);
  CString error;
  if (!LoadProgramResources(info.resourceName, &error)) {
    std::fprintf(stderr, "%s: cannot load the program's resources: %s\n", info.name, error.GetString());
    return 1;
  }
  initInstance();
  return 0;
}

}  // namespace ui
