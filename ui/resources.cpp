// resources.cpp - the toolkit-free part of the layer's resources: the
// language choice, the resource module read from scripts, numbered strings,
// printf-style formats, dialog units and the text type.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>

#include "resource_script.h"
#include "ui.h"

namespace ui {

// ---- text ----------------------------------------------------------------------

void CString::Wipe() {
  // The volatile writes keep the compiler from dropping the zeroing as dead stores. clear() alone
  // sets the length to zero and would leave the characters in the buffer.
  volatile char* p = s_.data();
  for (size_t i = 0; i < s_.size(); ++i) p[i] = 0;
  s_.clear();
}

// Offsets count bytes of UTF-8, not characters. A negative start searches from the beginning, and
// one past the end gives -1.
int CString::Find(const CString& text, int start) const {
  if (start < 0) start = 0;
  const size_t at = s_.find(text.s_, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

std::ostream& operator<<(std::ostream& os, const CString& text) { return os << text.str(); }

// ---- language -----------------------------------------------------------------

namespace {
// One value for the whole process, in spite of the accessor names: setting it on one thread
// changes the lookups of every other.
std::atomic<uint16_t> g_language{LANG_ENGLISH_US};
}

// The mask drops the region bits: 0x0415 & 0x3FF is 0x15, so Polish; 0x0409 leaves 0x09, so
// English.
uint16_t ChooseLanguage(uint16_t languageId) {
  constexpr uint16_t kPrimaryPolish = 0x15;
  return (languageId & 0x3FF) == kPrimaryPolish ? LANG_POLISH : LANG_ENGLISH_US;
}

void SetThreadLanguage(uint16_t language) { g_language.store(language); }
uint16_t ThreadLanguage() { return g_language.load(); }

// ---- resource module -------------------------------------------------------------

struct ResourceModule::Impl {
  mutable std::mutex mu;
  std::map<std::pair<int, uint16_t>, DialogTemplate> dialogs;
  std::map<std::pair<int, uint16_t>, CString> strings;
  std::map<std::pair<int, uint16_t>, CString> icons;
  std::map<std::pair<int, uint16_t>, CString> bitmaps;

  // Merges a script into the maps under one lock. An entry with an id and language already present
  // replaces the earlier one, so the script loaded last wins.
  void Add(detail::ParsedScript& parsed) {
    std::lock_guard<std::mutex> lock(mu);
    for (auto& d : parsed.dialogs) dialogs[{d.id, d.language}] = d;
    for (auto& [id, lang, s] : parsed.strings) strings[{id, lang}] = s;
    for (auto& [id, lang, p] : parsed.icons) icons[{id, lang}] = p;
    for (auto& [id, lang, p] : parsed.bitmaps) bitmaps[{id, lang}] = p;
  }
};

ResourceModule::ResourceModule() : impl_(std::make_unique<Impl>()) {}
ResourceModule::~ResourceModule() = default;

bool ResourceModule::LoadScript(const CString& path, CString* error) {
  std::ifstream f(path.str(), std::ios::binary);
  if (!f) {
    if (error) *error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << f.rdbuf();
  // Made absolute so that the base directory doesn't depend on the current directory: "sub/a.rc"
  // loaded from /work gives /work/sub.
  const std::string dir = std::filesystem::absolute(std::filesystem::path(path.str())).parent_path().string();
  detail::ParsedScript parsed;
  // Parsing fills a local object, so a script that fails leaves the module's entries as they were.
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
// The entry of the current language, else English, else any language.
template <typename Map>
auto FindAnyLanguage(const Map& map, int id) -> const typename Map::mapped_type* {
  auto it = map.find({id, ThreadLanguage()});
  if (it != map.end()) return &it->second;
  it = map.find({id, LANG_ENGLISH_US});
  if (it != map.end()) return &it->second;
  // Keys sort by id, then language, so this lands on the id's lowest language number. If the id
  // has no entry it lands on a higher id or the end, hence the check that follows.
  it = map.lower_bound({id, 0});
  if (it != map.end() && it->first.first == id) return &it->second;
  return nullptr;
}
}  // namespace

// The pointer leads into the map and outlives the lock. Later loads don't move the entry, though
// they may overwrite it; Clear destroys it.
const DialogTemplate* ResourceModule::FindDialog(int id) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return FindAnyLanguage(impl_->dialogs, id);
}

// Unlike dialogs and pictures, strings have no fallback to another language. The caller gets a
// copy made under the lock.
std::optional<CString> ResourceModule::FindString(int id) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->strings.find({id, ThreadLanguage()});
  if (it == impl_->strings.end()) return std::nullopt;
  return it->second;
}

CString ResourceModule::PicturePath(int id, bool bitmapFirst) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const auto& first = bitmapFirst ? impl_->bitmaps : impl_->icons;
  const auto& second = bitmapFirst ? impl_->icons : impl_->bitmaps;
  // Kind outranks language: with bitmapFirst and Polish current, an English bitmap is chosen over
  // a Polish icon.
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
  static ResourceModule module;
  return module;
}

namespace detail {

CString FormatUtf8(const char* utf8Format, ...) {
  const std::string fmt(utf8Format != nullptr ? utf8Format : "");
  // A format that writes through its arguments (%n) is never run: the
  // formats come from resource scripts an administrator may edit.
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    size_t j = i + 1;
    // Skips both signs of "%%", so that "%%n" counts as a literal percent and an n.
    if (j < fmt.size() && fmt[j] == '%') {
      i = j;
      continue;
    }
    while (j < fmt.size() && std::strchr("-+ #0123456789.*hlLqjzt'I", fmt[j]) != nullptr) ++j;
    // Flags, width and length were skipped above, so "%-5ln" is caught too; the format then comes
    // back as plain text.
    if (j < fmt.size() && fmt[j] == 'n') return CString(fmt);
    i = j;
  }
  std::vector<char> buf(256);
  for (;;) {
    // vsnprintf uses up the argument list, so each attempt has to start it afresh.
    va_list args;
    va_start(args, utf8Format);
    int n = std::vsnprintf(buf.data(), buf.size(), fmt.c_str(), args);
    va_end(args);
    if (n < 0) return {};
    // n leaves out the terminator: a result of exactly 256 bytes doesn't fit in 256, and the
    // second pass runs with 257.
    if (static_cast<size_t>(n) < buf.size()) return CString(buf.data(), static_cast<size_t>(n));
    buf.resize(static_cast<size_t>(n) + 1);
  }
}

}  // namespace detail

// ---- dialog units -------------------------------------------------------------------

namespace {
// a * b / c rounded half away from zero.
int MulDivRound(int a, int b, int c) {
  long long p = static_cast<long long>(a) * b;
  // Division truncates toward zero, so negatives are negated first: 42 / 4 gives 44 / 4 = 11, and
  // -42 / 4 gives -11 rather than -10.
  long long q = p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
  return static_cast<int>(q);
}
}  // namespace

Rect MapDialogRect(const Rect& du, int baseX, int baseY) {
  // Edges are converted and the size is their difference, so controls that touch in dialog units
  // still touch in pixels. With baseX 6, x = 1 and cx = 1 give edges 2 and 3, width 1; converting
  // cx alone would give 2 and overlap a neighbour at 3.
  int left = MulDivRound(du.x, baseX, 4);
  int right = MulDivRound(du.x + du.cx, baseX, 4);
  int top = MulDivRound(du.y, baseY, 8);
  int bottom = MulDivRound(du.y + du.cy, baseY, 8);
  return Rect{left, top, right - left, bottom - top};
}

// ---- addresses ------------------------------------------------------------------------------------------

uint32_t NetworkToFieldAddress(uint32_t network) {
  // Bytes are read in memory order, so the result is the same on any host: 192, 168, 1, 10 gives
  // 0xC0A8010A.
  const auto* b = reinterpret_cast<const uint8_t*>(&network);
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

uint32_t FieldToNetworkAddress(uint32_t field) {
  uint32_t network = 0;
  auto* b = reinterpret_cast<uint8_t*>(&network);
  b[0] = static_cast<uint8_t>(field >> 24);
  b[1] = static_cast<uint8_t>(field >> 16);
  b[2] = static_cast<uint8_t>(field >> 8);
  b[3] = static_cast<uint8_t>(field);
  return network;
}

CString DottedDecimal(uint32_t network) {
  const auto* b = reinterpret_cast<const uint8_t*>(&network);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

}  // namespace ui
