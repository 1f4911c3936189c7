// resources.cpp - resource modules, languages, numbered strings, dialog units.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "ui_internal.h"

namespace ui {

// ---- language -----------------------------------------------------------------

namespace {
std::atomic<uint16_t> g_language{LANG_ENGLISH_US};
}

uint16_t ChooseLanguage(const QLocale& locale) {
  return locale.language() == QLocale::Polish ? LANG_POLISH : LANG_ENGLISH_US;
}

uint16_t ChooseUserLanguage() { return ChooseLanguage(QLocale::system()); }

void SetThreadLanguage(uint16_t language) { g_language.store(language); }
uint16_t ThreadLanguage() { return g_language.load(); }

void InstallQtTranslations(uint16_t language, QCoreApplication* app) {
  if (app == nullptr || language != LANG_POLISH) return;
  auto* translator = new QTranslator(app);
  if (translator->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app->installTranslator(translator);
  } else {
    delete translator;
  }
}

// ---- resource module -------------------------------------------------------------

struct ResourceModule::Impl {
  mutable std::mutex mu;
  std::map<std::pair<int, uint16_t>, DialogTemplate> dialogs;
  std::map<std::pair<int, uint16_t>, QString> strings;
  std::map<std::pair<int, uint16_t>, QString> icons;
  std::map<std::pair<int, uint16_t>, QString> bitmaps;
};

ResourceModule::ResourceModule() : impl_(std::make_unique<Impl>()) {}
ResourceModule::~ResourceModule() = default;

bool ResourceModule::LoadScript(const QString& path, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QString("%1: cannot read: %2").arg(path, f.errorString());
    return false;
  }
  QString text = QString::fromUtf8(f.readAll());
  detail::ParsedScript parsed;
  if (!detail::ParseScript(text, path, QFileInfo(path).absolutePath(), &parsed, error)) return false;
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (auto& d : parsed.dialogs) impl_->dialogs[{d.id, d.language}] = d;
  for (auto& [id, lang, s] : parsed.strings) impl_->strings[{id, lang}] = s;
  for (auto& [id, lang, p] : parsed.icons) impl_->icons[{id, lang}] = p;
  for (auto& [id, lang, p] : parsed.bitmaps) impl_->bitmaps[{id, lang}] = p;
  return true;
}

bool ResourceModule::LoadScriptText(const QString& text, const QString& baseDir, QString* error) {
  detail::ParsedScript parsed;
  if (!detail::ParseScript(text, QStringLiteral("<text>"), baseDir, &parsed, error)) return false;
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (auto& d : parsed.dialogs) impl_->dialogs[{d.id, d.language}] = d;
  for (auto& [id, lang, s] : parsed.strings) impl_->strings[{id, lang}] = s;
  for (auto& [id, lang, p] : parsed.icons) impl_->icons[{id, lang}] = p;
  for (auto& [id, lang, p] : parsed.bitmaps) impl_->bitmaps[{id, lang}] = p;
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
  it = map.lower_bound({id, 0});
  if (it != map.end() && it->first.first == id) return &it->second;
  return nullptr;
}
}  // namespace

const DialogTemplate* ResourceModule::FindDialog(int id) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return FindAnyLanguage(impl_->dialogs, id);
}

std::optional<QString> ResourceModule::FindString(int id) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->strings.find({id, ThreadLanguage()});
  if (it == impl_->strings.end()) return std::nullopt;
  return it->second;
}

// The file of picture id, looked up among the kind asked for first, then
// among the other kind (an icon serves where a bitmap is asked for, and the
// other way round); empty when there is none.
QString ResourceModule::PicturePath(int id, bool bitmapFirst) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const auto& first = bitmapFirst ? impl_->bitmaps : impl_->icons;
  const auto& second = bitmapFirst ? impl_->icons : impl_->bitmaps;
  const QString* p = FindAnyLanguage(first, id);
  if (p == nullptr) p = FindAnyLanguage(second, id);
  return p == nullptr ? QString() : *p;
}

QPixmap ResourceModule::LoadBitmap(int id) const {
  const QString path = PicturePath(id, true);
  return path.isEmpty() ? QPixmap() : QPixmap(path);
}

QIcon ResourceModule::LoadIcon(int id) const {
  const QString path = PicturePath(id, false);
  if (path.isEmpty()) return {};
  QPixmap pm(path);
  if (pm.isNull()) return {};
  return QIcon(pm);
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

namespace {
bool LoadDirectory(const QString& dir, QString* error, bool* found) {
  QDir d(dir);
  const QStringList files = d.entryList({QStringLiteral("*.rc")}, QDir::Files | QDir::Readable, QDir::Name);
  *found = !files.isEmpty();
  if (files.isEmpty()) return false;
  ResourceModule& module = ResourceModule::Current();
  module.Clear();
  for (const QString& f : files) {
    if (!module.LoadScript(d.filePath(f), error)) {
      module.Clear();
      return false;
    }
  }
  return true;
}
}  // namespace

bool LoadProgramResources(const QString& program, QString* error) {
  bool found = false;
  QString installed = QCoreApplication::applicationDirPath() + "/../share/" + program;
  if (QDir(installed).exists()) {
    if (LoadDirectory(installed, error, &found)) return true;
    if (found) return false;  // an installed script is broken: say so rather than hide it
  }
  if (LoadDirectory(":/" + program, error, &found)) return true;
  if (!found && error) *error = QString("no resource scripts for %1 in %2 or :/%1").arg(program, installed);
  return false;
}

bool LoadString(QString& target, int id) {
  std::optional<QString> s = ResourceModule::Current().FindString(id);
  if (!s) return false;
  target = *s;
  return true;
}

QString LoadStringOrEmpty(int id) { return ResourceModule::Current().FindString(id).value_or(QString()); }

namespace detail {

QString FormatUtf8(const char* utf8Format, ...) {
  const QByteArray fmt(utf8Format);
  // A format that writes through its arguments (%n) is never run: the
  // formats come from resource scripts an administrator may edit.
  for (int i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    int j = i + 1;
    if (j < fmt.size() && fmt[j] == '%') {
      i = j;
      continue;
    }
    while (j < fmt.size() && strchr("-+ #0123456789.*hlLqjzt'I", fmt[j]) != nullptr) ++j;
    if (j < fmt.size() && fmt[j] == 'n') return QString::fromUtf8(fmt);
    i = j;
  }
  std::vector<char> buf(256);
  for (;;) {
    va_list args;
    va_start(args, utf8Format);
    int n = std::vsnprintf(buf.data(), buf.size(), fmt.constData(), args);
    va_end(args);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return QString::fromUtf8(buf.data(), n);
    buf.resize(static_cast<size_t>(n) + 1);
  }
}

}  // namespace detail

// ---- dialog units -------------------------------------------------------------------

QFont DialogFont(const QString& templateFontName, int pointSize) {
  static const char* replaced[] = {"Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif",
                                   "Tahoma", "Segoe UI", ""};
  QString family = templateFontName;
  for (const char* r : replaced)
    if (templateFontName.compare(QLatin1String(r), Qt::CaseInsensitive) == 0) family = QStringLiteral("Liberation Sans");
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  if (pointSize <= 0) pointSize = 8;
  // Pixels at 96 dpi, so that layouts do not depend on the screen.
  font.setPixelSize(static_cast<int>(std::lround(pointSize * 96.0 / 72.0)));
  return font;
}

QSize DialogBaseUnits(const QFont& font) {
  QFontMetricsF fm(font);
  // Average width of the letters, rounded; height = ascent + descent, each
  // rounded up to whole pixels as the platform's rasterizer reports them
  // (8-point Liberation Sans at 96 dpi: 6 x 13, like the classic dialog font).
  qreal width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  int baseX = static_cast<int>(std::lround(width / 52.0));
  int baseY = static_cast<int>(std::ceil(fm.ascent() - 1e-6) + std::ceil(fm.descent() - 1e-6));
  if (baseX < 1) baseX = 1;
  if (baseY < 1) baseY = 1;
  return {baseX, baseY};
}

namespace {
// a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c) {
  long long p = static_cast<long long>(a) * b;
  long long q = p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
  return static_cast<int>(q);
}
}  // namespace

QRect MapDialogRect(const QRect& du, const QFont& font) {
  QSize base = DialogBaseUnits(font);
  int left = MulDiv(du.x(), base.width(), 4);
  int right = MulDiv(du.x() + du.width(), base.width(), 4);
  int top = MulDiv(du.y(), base.height(), 8);
  int bottom = MulDiv(du.y() + du.height(), base.height(), 8);
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace ui
