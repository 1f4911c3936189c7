// resources.cpp - the Qt side of the resources: the user's language and Qt's
// own translations, the program's resource scripts (built into the program),
// pictures behind handles, the dialog font and its units, the program's start.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "ui_internal.h"
#include "hooks_internal.h"

namespace ui {

// The pictures behind the handles.
struct IconHandle {
  QIcon icon;
};
struct BitmapHandle {
  QPixmap pixmap;
};

namespace {

struct PictureStore {
  // Guards the four containers below. It is not recursive, so code that holds it must not call
  // IconFromQIcon or BitmapFromQPixmap, which lock it themselves.
  std::mutex mu;
  // A handle is the address of an element here. A deque keeps its elements in place when more are
  // pushed at the back, where a vector would move them and leave old handles dangling. For the
  // same reason nothing may be erased.
  std::deque<IconHandle> icons;
  std::deque<BitmapHandle> bitmaps;
  // Handles already loaded, by picture path, so that asking for the same picture again gives the
  // same handle and does not grow the store.
  std::map<std::string, HICON> iconsByPath;
  std::map<std::string, HBITMAP> bitmapsByPath;
};

PictureStore& Pictures() {
  static PictureStore* store = new PictureStore;  // handles stay valid for the whole process
  return *store;
}

}  // namespace

QIcon ToQIcon(HICON icon) { return icon != nullptr ? icon->icon : QIcon(); }
QPixmap ToQPixmap(HBITMAP bitmap) { return bitmap != nullptr ? bitmap->pixmap : QPixmap(); }

// Every call with a picture adds an entry, even for an icon stored before; only LoadIcon looks for
// an earlier one. A null icon gets a null handle, which ToQIcon turns back into a null icon.
HICON IconFromQIcon(const QIcon& icon) {
  if (icon.isNull()) return nullptr;
  PictureStore& store = Pictures();
  std::lock_guard<std::mutex> lock(store.mu);
  store.icons.push_back(IconHandle{icon});
  return &store.icons.back();
}

HBITMAP BitmapFromQPixmap(const QPixmap& pixmap) {
  if (pixmap.isNull()) return nullptr;
  PictureStore& store = Pictures();
  std::lock_guard<std::mutex> lock(store.mu);
  store.bitmaps.push_back(BitmapHandle{pixmap});
  return &store.bitmaps.back();
}

namespace {

// On a screen scaled above 1 (QT_SCALE_FACTOR, a high-DPI screen), a picture
// drawn twice as large beside it (<name>@2x.png) brought to the screen's
// pixels: drawn 1:1 there, it stays sharp where the picture itself would be
// stretched.
QPixmap LargePicture(const QString& path, const QPixmap& picture) {
  // Without an application object there is no screen to ask, and the picture counts as unscaled.
  const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
  if (picture.isNull() || ratio <= 1.0) return {};
  const QFileInfo info(path);
  const QPixmap large(info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral("@2x.") +
                      info.suffix());
  if (large.isNull()) return {};
  // The target size comes from the plain picture, not from the large one: a 32 x 32 picture at
  // ratio 1.5 becomes 48 x 48 pixels, whatever the large file measures.
  QPixmap scaled = large.scaled(qRound(picture.width() * ratio), qRound(picture.height() * ratio),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Tells Qt that the 48 pixels are 32 layout units at ratio 1.5. Without it the picture would
  // take up more room than the plain one.
  scaled.setDevicePixelRatio(ratio);
  return scaled;
}

}  // namespace

HBITMAP LoadBitmap(int id) {
  const CString path = ResourceModule::Current().PicturePath(id, true);
  if (path.IsEmpty()) return nullptr;
  {
    // The block ends the lock before the picture is read, since BitmapFromQPixmap below takes the
    // same mutex and would deadlock.
    PictureStore& store = Pictures();
    std::lock_guard<std::mutex> lock(store.mu);
    auto it = store.bitmapsByPath.find(path.str());
    if (it != store.bitmapsByPath.end()) return it->second;
  }
  QPixmap picture(ToQString(path));
  const QPixmap large = LargePicture(ToQString(path), picture);
  // A bitmap handle holds one pixmap, so the large version replaces the plain one here; LoadIcon
  // can keep both in its QIcon.
  HBITMAP bitmap = BitmapFromQPixmap(large.isNull() ? picture : large);
  // A picture that could not be read is not remembered, so the next call tries the file again.
  if (bitmap != nullptr) {
    PictureStore& store = Pictures();
    std::lock_guard<std::mutex> lock(store.mu);
    store.bitmapsByPath[path.str()] = bitmap;
  }
  return bitmap;
}

HICON LoadIcon(int id) {
  const CString path = ResourceModule::Current().PicturePath(id, false);
  if (path.IsEmpty()) return nullptr;
  {
    PictureStore& store = Pictures();
    std::lock_guard<std::mutex> lock(store.mu);
    auto it = store.iconsByPath.find(path.str());
    if (it != store.iconsByPath.end()) return it->second;
  }
  QPixmap pm(ToQString(path));
  if (pm.isNull()) return nullptr;
  QIcon picture(pm);
  const QPixmap large = LargePicture(ToQString(path), pm);
  // Added beside the plain picture, so that QIcon picks the one that fits the ratio it draws at.
  if (!large.isNull()) picture.addPixmap(large);
  HICON icon = IconFromQIcon(picture);
  PictureStore& store = Pictures();
  std::lock_guard<std::mutex> lock(store.mu);
  store.iconsByPath[path.str()] = icon;
  return icon;
}

Size GetBitmapSize(HBITMAP bitmap) {
  if (bitmap == nullptr) return {};
  // The size in layout units, not stored pixels: a 48 x 48 pixmap with ratio 1.5 reports 32 x 32,
  // so a layout comes out the same on a scaled screen.
  const QSize size = bitmap->pixmap.deviceIndependentSize().toSize();
  return Size{size.width(), size.height()};
}

// ---- language -----------------------------------------------------------------

uint16_t qt::ChooseLanguage(const QLocale& locale) {
  // Only the language is compared, not the territory, so a user with en_GB gets the row of any
  // English locale. The first matching row wins; with no match the default language is taken.
  for (const Language& language : Languages())
    if (QLocale(QString::fromLatin1(language.locale)).language() == locale.language()) return language.id;
  return DefaultLanguage().id;
}

uint16_t ChooseUserLanguage() { return qt::ChooseLanguage(QLocale::system()); }

void ApplyLanguage(uint16_t language) {
  // Comes before the checks below, so the program's own texts switch language even when there is
  // no application object or no Qt translation to install.
  SetThreadLanguage(language);
  QCoreApplication* app = QCoreApplication::instance();
  const Language* row = FindLanguage(language);
  if (app == nullptr || row == nullptr || *row->translation == '\0') return;
  // The application owns the translator, because installTranslator does not take ownership and the
  // object must live as long as it is installed.
  auto* translator = new QTranslator(app);
  if (translator->load(QString::fromLatin1(row->translation), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app->installTranslator(translator);
  } else {
    delete translator;
  }
}

// ---- resource scripts -------------------------------------------------------------

namespace {

bool FileExists(const CString& path) { return QFileInfo::exists(ToQString(path)); }

bool LoadDirectory(const QString& dir, CString* error, bool* found) {
  QDir d(dir);
  // Sorted by name, so the scripts are loaded in the same order on every run.
  const QStringList files = d.entryList({QStringLiteral("*.rc")}, QDir::Files | QDir::Readable, QDir::Name);
  *found = !files.isEmpty();
  if (files.isEmpty()) return false;
  ResourceModule& module = ResourceModule::Current();
  // Cleared only once there are scripts to load: a directory without any leaves the resources
  // loaded before untouched.
  module.Clear();
  for (const QString& f : files) {
    const QString path = d.filePath(f);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      if (error) *error = FromQString(QString("%1: cannot read: %2").arg(path, file.errorString()));
      // A failure part way drops the scripts already loaded too, so the module never stays half
      // filled.
      module.Clear();
      return false;
    }
    const QByteArray text = file.readAll();
    if (!module.LoadScriptText(CString(text.toStdString()), FromQString(QFileInfo(path).absolutePath()), error,
                               FileExists, FromQString(path))) {
      module.Clear();
      return false;
    }
  }
  return true;
}

}  // namespace

bool LoadProgramResources(const CString& programName, CString* error) {
  const QString program = ToQString(programName);
  bool found = false;
  if (LoadDirectory(":/" + program, error, &found)) return true;
  // Only for a missing directory. When scripts were found but failed to load, the error already
  // tells which one and why, and must not be overwritten.
  if (!found && error) *error = FromQString(QString("no resource scripts for %1 in :/%1").arg(program));
  return false;
}

bool LoadString(CString& target, int id) {
  std::optional<CString> s = ResourceModule::Current().FindString(id);
  // An unknown id leaves the target as it was, so a caller can put a default there first.
  // LoadStringOrEmpty gives an empty text instead.
  if (!s) return false;
  target = *s;
  return true;
}

CString LoadStringOrEmpty(int id) { return ResourceModule::Current().FindString(id).value_or(CString()); }

// ---- dialog units -------------------------------------------------------------------

QFont qt::DialogFont(const CString& templateFontName, int pointSize) {
  static const char* replaced[] = {
      "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Tahoma", "Segoe UI", ""};
  const QString name = ToQString(templateFontName);
  QString family = name;
  for (const char* r : replaced)
    if (name.compare(QLatin1String(r), Qt::CaseInsensitive) == 0) family = QStringLiteral("Liberation Sans");
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  // A template without a usable size gets 8 points.
  if (pointSize <= 0) pointSize = 8;
  // Pixels at 96 dpi, so that layouts do not depend on the screen.
  font.setPixelSize(static_cast<int>(std::lround(pointSize * 96.0 / 72.0)));
  return font;
}

QSize qt::DialogBaseUnits(const QFont& font) {
  QFontMetricsF fm(font);
  // Average width of the letters, rounded; height = ascent + descent, each
  // rounded up to whole pixels as the platform's rasterizer reports them
  // (8-point Liberation Sans at 96 dpi: 6 x 13, like the classic dialog font).
  qreal width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The string holds 52 letters: an advance of 312 pixels gives 312 / 52 = 6.
  int baseX = static_cast<int>(std::lround(width / 52.0));
  // The small subtraction keeps floating-point noise from adding a pixel: 10.0000001 stays 10,
  // while 10.2 still becomes 11.
  int baseY = static_cast<int>(std::ceil(fm.ascent() - 1e-6) + std::ceil(fm.descent() - 1e-6));
  // Units of at least 1, so that a font with broken metrics cannot shrink a dialog to nothing.
  if (baseX < 1) baseX = 1;
  if (baseY < 1) baseY = 1;
  return {baseX, baseY};
}

QRect qt::MapDialogRect(const QRect& du, const QFont& font) {
  const QSize base = DialogBaseUnits(font);
  // The ui:: is needed: inside a function of qt, the plain name finds qt::MapDialogRect and hides
  // the outer one, which does the arithmetic.
  const Rect r = ui::MapDialogRect(Rect{du.x(), du.y(), du.width(), du.height()}, base.width(), base.height());
  return QRect(r.x, r.y, r.cx, r.cy);
}

// ---- the program --------------------------------------------------------------------

int RunProgram(int argc, char** argv, const ProgramInfo& info, const std::function<void()>& initInstance) {
  // Has to exist before anything below makes a pixmap, an icon or a widget.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(info.name));
  QApplication::setDesktopFileName(QString::fromUtf8(info.resourceName));
  SetProgramName(info.name);
  CString error;
  if (!LoadProgramResources(info.resourceName, &error)) {
    std::fprintf(stderr, "%s: cannot load the program's resources: %s\n", info.name, error.GetString());
    return 1;
  }
  // Needs the scripts loaded above, as LoadIcon finds the picture's path through them. An icon of
  // the desktop theme is preferred, with the program's own as the fallback; id 0 means no icon.
  if (info.windowIconId != 0)
    QApplication::setWindowIcon(
        QIcon::fromTheme(QString::fromUtf8(info.resourceName), ToQIcon(LoadIcon(info.windowIconId))));
  // The whole run of the program happens in this call: no event loop is started here, and a dialog
  // opened with DoModal runs its own. When the call returns, the program is over.
  initInstance();
  return 0;
}

}  // namespace ui
