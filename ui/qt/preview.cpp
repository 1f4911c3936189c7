// ui-preview: shows one dialog template of a resource directory as the layer
// builds it, without the program behind it. For checking layouts:
//
//   ui-preview [--lang TAG] <resource dir> <template id>
//
// TAG is a language's tag in ui/languages.txt (en, pl); without it the
// user's language is chosen as the programs choose it.
//
// With UI_AUTOGRAB=file.png the window is saved to the file and the program
// exits (see README.md); otherwise the dialog runs until closed.
#include <QApplication>
#include <QDir>

#include <cstdio>
#include <string>

#include "qt_ui.h"

namespace {

int Usage() {
  std::string tags;
  for (const ui::Language& language : ui::Languages()) tags += std::string(tags.empty() ? "" : "|") + language.tag;
  std::fprintf(stderr, "usage: ui-preview [--lang %s] <resource dir> <template id>\n", tags.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  uint16_t language = ui::ChooseUserLanguage();
  if (args.size() >= 2 && args[0] == QLatin1String("--lang")) {
    const ui::Language* chosen = ui::FindLanguageByTag(args[1].toStdString());
    if (chosen == nullptr) return Usage();
    language = chosen->id;
    args = args.mid(2);
  }
  bool ok = false;
  int id = args.size() == 2 ? args[1].toInt(&ok) : 0;
  if (!ok) return Usage();
  ui::SetThreadLanguage(language);
  QDir dir(args[0]);
  for (const QString& f : dir.entryList({QStringLiteral("*.rc")}, QDir::Files, QDir::Name)) {
    ui::CString error;
    if (!ui::ResourceModule::Current().LoadScript(ui::FromQString(dir.filePath(f)), &error)) {
      std::fprintf(stderr, "%s\n", error.GetString());
      return 1;
    }
  }
  ui::CDialog dialog(id);
  intptr_t result = dialog.DoModal();
  if (result == -1) {
    std::fprintf(stderr, "no dialog template %d in %s\n", id, qPrintable(args[0]));
    return 1;
  }
  return 0;
}
