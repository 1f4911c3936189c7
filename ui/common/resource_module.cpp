// resource_module.cpp - the resource module, read from the programs'
// resource scripts (resource_script.h), and dialog units.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "resource_script.h"

namespace ui {

// ---- resource module -------------------------------------------------------------

struct ResourceModule::Impl {
  // Guards the four maps below; parsing is finished before it is taken, so a slow script read does
  // not block lookups.
  mutable std::mutex mu;
  // The key order (id, then language) keeps all languages of one id side by side, which the last
  // step of FindAnyLanguage relies on.
  std::map<std::pair<int, uint16_t>, DialogTemplate> dialogs;
  std::map<std::pair<int, uint16_t>, CString> strings;
  std::map<std::pair<int, uint16_t>, CString> icons;
  std::map<std::pair<int, uint16_t>, CString> bitmaps;

  // Merges into what earlier scripts left: an entry with the same id and language replaces the old
  // one, so the last one loaded wins.
  void Add(detail::ParsedScript& parsed) {
    std::lock_guard<std::mutex> lock(mu);
    for (auto& d : parsed.dialogs) dialogs[{d.id, d.language}] = d;
    for (auto& [id, lang, s] : parsed.strings) strings[{id, lang}] = s;
    for (auto& [id, lang, p] : parsed.icons) icons[{id, lang}] = p;
    for (auto& [id, lang, p] : parsed.bitmaps) bitmaps[{id, lang}] = p;
  }
};

ResourceModule::ResourceModule() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
ResourceModule::~ResourceModule() = default;

bool ResourceModule::LoadScript(const CString& path, CString* error) {
  std::ifstream f(path.str(), std::ios::binary);
  if (!f) {
    if (error) *error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << f.rdbuf();
  const std::string dir = std::filesystem::absolute(std::filesystem::path(path.str())).parent_path().string();
  // Parsed into a local first, so a script that fails leaves the module as it was.
  detail::ParsedScript parsed;
  if (!detail::ParseScript(CString(text.str()), path, CString(dir), &parsed, error, nullptr)) return false;
  impl_->Add(parsed);
  return true;
}

bool ResourceModule::LoadScriptText(const CString& text, const CString& baseDir, CString* error,
                                    const std::function<bool(const CString& path)>& fileExists,
                                    const CString& fileName) {
  detail::ParsedScript parsed;
  if (!detail::ParseScript(text, fileName, baseDir, &parsed, error, fileExists)) return false;
  impl_->Add(parsed);
  return true;
}

namespace {
// The entry of the current language, else of the default one, else of any.
template <typename Map>
auto FindAnyLanguage(const Map& map, int id) -> const typename Map::mapped_type* {
  auto it = map.find({id, ThreadLanguage()});
  if (it != map.end()) return &it->second;
  it = map.find({id, DefaultLanguage().id});
  if (it != map.end()) return &it->second;
  // Lands on the lowest language of id, or on the next higher id if this one is absent, hence the
  // id check. With only (5, 7) stored, asking for 5 or 4 both land there, and 4 is rejected.
  it = map.lower_bound({id, 0});
  if (it != map.end() && it->first.first == id) return &it->second;
  return nullptr;
}
}  // namespace

const DialogTemplate* ResourceModule::FindDialog(int id) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // The pointer leads into the map: adding other entries leaves it valid, Clear ends it.
  return FindAnyLanguage(impl_->dialogs, id);
}

std::optional<CString> ResourceModule::FindString(int id) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->strings.find({id, ThreadLanguage()});
  if (it == impl_->strings.end()) return std::nullopt;
  // Copied while the lock is held, so the result outlives Clear.
  return it->second;
}

CString ResourceModule::PicturePath(int id, bool bitmapFirst) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const auto& first = bitmapFirst ? impl_->bitmaps : impl_->icons;
  const auto& second = bitmapFirst ? impl_->icons : impl_->bitmaps;
  // Kind outweighs language: a first-kind picture in any language beats a second-kind one in the
  // current language.
  const CString* p = FindAnyLanguage(first, id);
  if (p == nullptr) p = FindAnyLanguage(second, id);
  return p == nullptr ? CString() : *p;
}

void ResourceModule::Clear() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->dialogs.clear();
  impl_->strings.clear();
  impl_->icons.clear();
  impl_->bitmaps.clear();
}

ResourceModule& ResourceModule::Current() {
  // Built on the first call and shared by all callers.
  static ResourceModule module;
  return module;
}

// ---- dialog units -------------------------------------------------------------------

namespace {
// a * b / c rounded half away from zero.
int MulDivRound(int a, int b, int c) {
  long long p = static_cast<long long>(a) * b;
  // Division truncates toward zero, so negatives are negated, rounded and negated back; c must be
  // positive. 5 * 6 / 4 gives (30 + 2) / 4 = 8, and -5 gives -8.
  long long q = p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
  return static_cast<int>(q);
}
}  // namespace

Rect MapDialogRect(const Rect& du, int baseX, int baseY) {
  int left = MulDivRound(du.x, baseX, 4);
  // Edges are rounded, not sizes, so adjoining rectangles still meet. With baseX 6, x 1 and cx 1
  // give left 2, right 3, width 1; cx alone would round to 2.
  int right = MulDivRound(du.x + du.cx, baseX, 4);
  int top = MulDivRound(du.y, baseY, 8);
  int bottom = MulDivRound(du.y + du.cy, baseY, 8);
  return Rect{left, top, right - left, bottom - top};
}

}  // namespace ui
