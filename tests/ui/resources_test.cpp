// Resource scripts, languages, numbered strings, formatting and dialog units.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QTemporaryDir>
#include <QTranslator>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qt_ui.h"

namespace {

using ui::ResourceModule;

// Scripts in resource compiler syntax are loaded into a ResourceModule, and the tests read back
// its dialogs, strings and picture paths. What a lookup finds depends on the thread's language, so
// tests set it first and restore it afterwards. Some tests use a module of their own; those for
// LoadString and the built-in resources go through ResourceModule::Current(), which is shared, and
// clear it when done. The rest check language choice, printf-style formatting and the conversion
// of dialog units to pixels.
const ui::CString kDataDir = UI_TEST_DATA_DIR;

// Sets the thread's language for one block. The destructor puts the old one back even when a
// failed ASSERT returns early, so a failure here does not change the language for the tests that
// follow.
class LanguageScope {
 public:
  // The old language is read in the initializer list, before the body replaces it.
  explicit LanguageScope(uint16_t lang) : saved_(ui::ThreadLanguage()) { ui::SetThreadLanguage(lang); }
  ~LanguageScope() { ui::SetThreadLanguage(saved_); }

 private:
  uint16_t saved_;
};

// ---- parser: scripts that load --------------------------------------------------

struct GoodScript {
  const char* name;
  const char* text;
  // Runs after a successful load, with US English as the thread's language. An ASSERT inside it
  // leaves only this function, not the test that calls it.
  std::function<void(const ResourceModule&)> check;
};

class ParserGood : public ::testing::TestWithParam<GoodScript> {};

TEST_P(ParserGood, Loads) {
  LanguageScope lang(ui::LANG_ENGLISH_US);
  ResourceModule m;
  ui::CString error;
  // Stops here on a parse error and prints it, since the checks would only fail for want of data.
  ASSERT_TRUE(m.LoadScriptText(GetParam().text, kDataDir, &error)) << error;
  GetParam().check(m);
}

const GoodScript kGoodScripts[] = {
    {"DialogWithEveryKind",
     R"rc(
LANGUAGE 1045
101 DIALOGEX 0, 0, 488, 340
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
CAPTION "Scoutra"
FONT 8, "Microsoft Sans Serif", 400, 0, 0x1
BEGIN
    CONTROL "", 1006, "SysListView32", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 13, 20, 327, 310
    LTEXT "Lista urządzeń", 1032, 15, 8, 108, 8
    CTEXT "", 1013, 8, 70, 130, 10
    RTEXT "r", 1040, 1, 2, 3, 4, SS_NOPREFIX
    GROUPBOX "Zadania", 1031, 348, 20, 128, 100
    PUSHBUTTON "&Otwórz Interfejs WWW", 1000, 356, 33, 112, 16
    DEFPUSHBUTTON "Apply", 1, 39, 235, 50, 14
    EDITTEXT 1014, 60, 50, 76, 14, ES_PASSWORD | ES_AUTOHSCROLL
    CONTROL "Automatically ...", 1017, "Button", BS_AUTORADIOBUTTON | BS_MULTILINE | WS_GROUP | WS_TABSTOP, 12, 64, 136, 20
    CONTROL "", 1007, "SysIPAddress32", WS_TABSTOP, 80, 114, 100, 15
    CONTROL "", 1042, "msctls_progress32", PBS_SMOOTH | WS_BORDER, 39, 49, 231, 14
    CONTROL "", 1004, "Static", SS_ICON, 7, 38, 20, 20
    ICON 137, -1, 38, 51, 20, 20
    AUTOCHECKBOX "c", 1050, 1, 1, 10, 10, NOT WS_TABSTOP
END
)rc",
     [](const ResourceModule& m) {
       const ui::DialogTemplate* d = m.FindDialog(101);
       ASSERT_NE(d, nullptr);
       // 1045 is 0x0415, Polish. The thread's language is US English here, so the dialog is found
       // although its language differs.
       EXPECT_EQ(d->language, ui::LANG_POLISH);
       EXPECT_EQ(d->rect, QRect(0, 0, 488, 340));
       EXPECT_EQ(d->caption, "Scoutra");
       EXPECT_EQ(d->fontName, "Microsoft Sans Serif");
       EXPECT_EQ(d->pointSize, 8);
       // In script order: DS_SETFONT, DS_MODALFRAME, WS_POPUP, WS_CAPTION, WS_SYSMENU and
       // WS_MINIMIZEBOX. The comparison is exact, so a default bit added by the parser would fail
       // it.
       EXPECT_EQ(d->style, 0x40u | 0x80u | 0x80000000u | 0x00C00000u | 0x00080000u | 0x00020000u);
       ASSERT_EQ(d->controls.size(), 14u);
       const auto& list = d->controls[0];
       EXPECT_EQ(list.className, "SysListView32");
       EXPECT_EQ(list.id, 1006);
       EXPECT_EQ(list.rect, QRect(13, 20, 327, 310));
       // 0x50000000 is WS_CHILD | WS_VISIBLE, which the script does not write and the parser adds.
       // The rest are LVS_REPORT, LVS_SINGLESEL, LVS_SHOWSELALWAYS, WS_BORDER and WS_TABSTOP.
       EXPECT_EQ(list.style, 0x50000000u | 0x1u | 0x4u | 0x8u | 0x00800000u | 0x00010000u);
       EXPECT_EQ(d->controls[1].text, QString::fromUtf8("Lista urządzeń"));
       EXPECT_EQ(d->controls[1].className, "STATIC");
       EXPECT_EQ(d->controls[1].style, 0x50020000u);    // SS_LEFT | WS_GROUP, child, visible
       EXPECT_EQ(d->controls[2].style & 0x1Fu, 1u);     // SS_CENTER
       EXPECT_EQ(d->controls[3].style & 0xFFu, 0x82u);  // SS_RIGHT | SS_NOPREFIX
       EXPECT_EQ(d->controls[4].style & 0xFu, 7u);      // BS_GROUPBOX
       EXPECT_EQ(d->controls[5].text, QString::fromUtf8("&Otwórz Interfejs WWW"));
       EXPECT_EQ(d->controls[6].style & 0xFu, 1u);  // BS_DEFPUSHBUTTON
       EXPECT_EQ(d->controls[7].className, "EDIT");
       // ES_PASSWORD (0x20) and ES_AUTOHSCROLL (0x80) together give 0xA0.
       EXPECT_EQ(d->controls[7].style & 0xA0u, 0xA0u);
       EXPECT_TRUE(d->controls[7].style & 0x00800000u);  // EDITTEXT has a border
       // The script spells the class "Button"; the template holds it in capitals, the same form
       // the keyword statements give, so a comparison needs only one spelling.
       EXPECT_EQ(d->controls[8].className, "BUTTON");
       // WS_GROUP (0x20000) with BS_AUTORADIOBUTTON (9). The mask covers the group bit and the
       // button type only.
       EXPECT_EQ(d->controls[8].style & 0x2000Fu, 0x20009u);
       EXPECT_EQ(d->controls[9].className, "SysIPAddress32");
       EXPECT_EQ(d->controls[10].className, "msctls_progress32");
       EXPECT_EQ(d->controls[11].style & 0x1Fu, 3u);  // SS_ICON
       // The first operand of ICON is a resource number, not a caption. It is kept as decimal text
       // in the field that holds other controls' captions.
       EXPECT_EQ(d->controls[12].text, "137");
       EXPECT_EQ(d->controls[12].id, -1);
       EXPECT_EQ(d->controls[12].style & 0x1Fu, 3u);
       // AUTOCHECKBOX has WS_TABSTOP by default, so NOT has to take a bit away from the defaults,
       // not merely leave one out.
       EXPECT_EQ(d->controls[13].style & 0x00010000u, 0u);  // NOT WS_TABSTOP
     }},
    {"StringsWithEscapesAndLanguages",
     R"rc(
// comment line
STRINGTABLE
BEGIN
    10005 "Searching..."   // trailing comment
    10018, "a\nb\tc \\ \"q\" ""d"""
    0x10 "hex"
END
LANGUAGE 1045
STRINGTABLE
BEGIN
    10005 "Szukam..."
END
)rc",
     [](const ResourceModule& m) {
       // The first table stands before any LANGUAGE statement, yet its strings are found under US
       // English, the language the test has set.
       EXPECT_EQ(m.FindString(10005).value_or("-"), "Searching...");
       // Both ways of writing a quote are covered: \" and the doubled "" of resource scripts.
       EXPECT_EQ(m.FindString(10018).value_or("-"), "a\nb\tc \\ \"q\" \"d\"");
       EXPECT_EQ(m.FindString(16).value_or("-"), "hex");
       LanguageScope pl(ui::LANG_POLISH);
       EXPECT_EQ(m.FindString(10005).value_or("-"), "Szukam...");
       // Strings do not fall back to another language as dialogs do: 10018 exists only in the
       // first table, so a Polish thread gets nothing.
       EXPECT_FALSE(m.FindString(10018).has_value());
     }},
    {"IconsAndBitmapsRelativeToScript",
     R"rc(
100 ICON "red16.png"
129 BITMAP "red16.png"
)rc",
     [](const ResourceModule& m) {
       // The second argument picks the kind: false looks among the icons, true among the bitmaps.
       // The script names bare files, so loading the picture shows that the path was resolved
       // against kDataDir.
       EXPECT_FALSE(QPixmap(ui::ToQString(m.PicturePath(100, false))).isNull());
       EXPECT_EQ(QPixmap(ui::ToQString(m.PicturePath(129, true))).size(), QSize(16, 16));
       // An unknown number gives an empty path, not an error.
       EXPECT_TRUE(m.PicturePath(130, true).IsEmpty());
       EXPECT_TRUE(m.PicturePath(101, false).IsEmpty());
     }},
    {"ShortDialogFormAndDefaults",
     "LANGUAGE LANG_POLISH, SUBLANG_DEFAULT\n"
     "7 DIALOG 1, 2, 30, 40\nBEGIN\n  PUSHBUTTON \"OK\", IDOK, 1, 1, 10, 10\nEND\n",
     [](const ResourceModule& m) {
       const ui::DialogTemplate* d = m.FindDialog(7);
       ASSERT_NE(d, nullptr);
       EXPECT_EQ(d->language, ui::LANG_POLISH);  // found in another language
       EXPECT_EQ(d->rect, (ui::Rect{1, 2, 30, 40}));
       ASSERT_EQ(d->controls.size(), 1u);
       // IDOK is a name the parser knows, with the value 1.
       EXPECT_EQ(d->controls[0].id, 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ParserGood, ::testing::ValuesIn(kGoodScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- parser: scripts with errors -------------------------------------------------

struct BadScript {
  const char* name;
  const char* text;
  // Counted from 1, the line the message must name.
  int line;
  // A part of the message; the test looks for it anywhere in the text.
  const char* what;
};

class ParserBad : public ::testing::TestWithParam<BadScript> {};

// Loading is all or nothing. The module first gets string 1, then a broken script is loaded on top
// of it, and afterwards string 1 must still be there and nothing of the broken script. A real file
// is used because the message has to begin with its path and line.
TEST_P(ParserBad, ReportsFileLineAndLeavesModuleUnchanged) {
  ResourceModule m;
  ASSERT_TRUE(m.LoadScriptText("STRINGTABLE\nBEGIN\n 1 \"kept\"\nEND\n", kDataDir));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString path = dir.filePath("bad.rc");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(GetParam().text);
  // Closing writes out what QFile has buffered, so the loader reads the whole script.
  f.close();
  ui::CString error;
  EXPECT_FALSE(m.LoadScript(ui::FromQString(path), &error));
  EXPECT_TRUE(error.StartsWith(ui::FromQString(QString("%1:%2: ").arg(path).arg(GetParam().line)))) << error;
  EXPECT_TRUE(error.Contains(GetParam().what)) << error;
  EXPECT_EQ(m.FindString(1).value_or("-"), "kept");
  EXPECT_FALSE(m.FindString(2).has_value());
}

const BadScript kBadScripts[] = {
    {"UnknownStyle", "1 DIALOGEX 0,0,10,10\nSTYLE WS_POPUP |\n  WS_BOGUS\nBEGIN\nEND\n", 3, "unknown style WS_BOGUS"},
    {"UnknownControlStyle",
     "STRINGTABLE\nBEGIN\n 2 \"x\"\nEND\n1 DIALOG 0,0,1,1\nBEGIN\n LTEXT \"a\", 1, 0, 0, 1, 1, SS_FANCY\nEND\n", 7,
     "unknown style SS_FANCY"},
    {"UnterminatedString", "STRINGTABLE\nBEGIN\n 2 \"abc\n 3 \"d\"\nEND\n", 3, "unterminated string"},
    {"BadEscape", "STRINGTABLE\nBEGIN\n 2 \"a\\qb\"\nEND\n", 3, "unknown escape"},
    {"MissingEnd", "1 DIALOG 0,0,1,1\nBEGIN\n PUSHBUTTON \"a\", 1, 0, 0, 1, 1\n", 4, "END of dialog missing"},
    {"MissingComma", "1 DIALOG 0,0,1,1\nBEGIN\n PUSHBUTTON \"a\" 1, 0, 0, 1, 1\nEND\n", 3, "',' expected"},
    {"UnknownStatement", "\n\nFOO 1\n", 3, "resource id or statement expected"},
    {"UnknownResourceType", "5 MENU \"x\"\n", 1, "unknown resource type MENU"},
    {"UnknownControlKeyword", "1 DIALOG 0,0,1,1\nBEGIN\n COMBOBOX 3, 0, 0, 1, 1\nEND\n", 3,
     "unknown control statement COMBOBOX"},
    {"UnknownClass", "1 DIALOG 0,0,1,1\nBEGIN\n CONTROL \"\", 3, \"ComboBoxEx32\", 0, 0, 0, 1, 1\nEND\n", 3,
     "unknown control class"},
    {"MissingIconFile", "\n100 ICON \"no-such.png\"\n", 2, "file not found"},
    {"BadNumber", "STRINGTABLE\nBEGIN\n 12x \"a\"\nEND\n", 3, "bad number"},
    {"DuplicateString", "STRINGTABLE\nBEGIN\n 2 \"a\"\n 2 \"b\"\nEND\n", 4, "defined twice"},
    {"MissingBegin", "STRINGTABLE\n 2 \"a\"\n", 2, "BEGIN expected"},
    {"StyleNestedTooDeeply", "1 DIALOG 0,0,1,1\nSTYLE ((((((((((((((((((((WS_POPUP))))))))))))))))))))\nBEGIN\nEND\n",
     2, "nested too deeply"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ParserBad, ::testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- language -----------------------------------------------------------------------

TEST(Language, ChosenFromLocale) {
  struct Case {
    const char* locale;
    uint16_t language;
  } cases[] = {
      {"pl_PL", ui::LANG_POLISH},     {"pl", ui::LANG_POLISH},        {"pl_XX", ui::LANG_POLISH},
      {"en_US", ui::LANG_ENGLISH_US}, {"de_DE", ui::LANG_ENGLISH_US}, {"C", ui::LANG_ENGLISH_US},
  };
  // The country does not matter: pl_XX is Polish as much as pl_PL is. The locales that are not
  // Polish get US English, the "C" locale included.
  for (const Case& c : cases) EXPECT_EQ(ui::qt::ChooseLanguage(QLocale(c.locale)), c.language) << c.locale;
}

// The low ten bits of a Windows language identifier are the primary language and the rest the
// sublanguage. 0x0415, 0x7C15 and 0x0815 all have 0x15 there, so they give Polish; 0x0416 has 0x16
// and gives English, though it differs from 0x0415 by one.
TEST(Language, ChosenFromLanguageIdentifier) {
  struct Case {
    uint16_t languageId;
    uint16_t language;
  } cases[] = {
      {0x0415, ui::LANG_POLISH},     {0x0015, ui::LANG_POLISH},     {0x7C15, ui::LANG_POLISH},
      {0x0409, ui::LANG_ENGLISH_US}, {0x0809, ui::LANG_ENGLISH_US}, {0x0407, ui::LANG_ENGLISH_US},
      {0x0000, ui::LANG_ENGLISH_US}, {0x0815, ui::LANG_POLISH},     {0x0416, ui::LANG_ENGLISH_US},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::ChooseLanguage(c.languageId), c.language) << c.languageId;
}

// Every row of the table of languages is reached the three ways a
// language is asked for: from the platform's identifier (any region), from
// the toolkit's locale and from the scripts' tag; and a row is named once.
TEST(Language, EveryRowOfTheTableIsChosen) {
  ASSERT_FALSE(ui::Languages().empty());
  EXPECT_EQ(&ui::DefaultLanguage(), &ui::Languages().front());
  std::set<uint16_t> ids, primaries;
  std::set<std::string> tags;
  for (const ui::Language& language : ui::Languages()) {
    SCOPED_TRACE(language.tag);
    EXPECT_TRUE(ids.insert(language.id).second);
    EXPECT_TRUE(primaries.insert(language.primary).second);
    EXPECT_TRUE(tags.insert(language.tag).second);
    EXPECT_EQ(language.id & 0x3FF, language.primary);
    for (uint16_t region : {0x0400, 0x0800, 0x7C00})
      EXPECT_EQ(ui::ChooseLanguage(static_cast<uint16_t>(region | language.primary)), language.id);
    EXPECT_EQ(ui::qt::ChooseLanguage(QLocale(QString::fromLatin1(language.locale))), language.id);
    EXPECT_EQ(ui::FindLanguage(language.id), &language);
    EXPECT_EQ(ui::FindLanguageByTag(language.tag), &language);
  }
  EXPECT_EQ(ui::FindLanguage(0), nullptr);  // the neutral language is never a row
  EXPECT_EQ(ui::FindLanguageByTag(""), nullptr);
}

TEST(Language, QtTranslationsForPolishOnly) {
  // Finds translators as children of the application object. findChildren returns a list of its
  // own, so deleting the objects does not disturb the loop.
  auto removeTranslators = [] {
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(t);
      delete t;
    }
  };
  const uint16_t saved = ui::ThreadLanguage();
  ui::ApplyLanguage(ui::LANG_ENGLISH_US);
  // translate() returns the source text when no translator knows it, so this shows that no other
  // language is active.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
  ui::ApplyLanguage(ui::LANG_POLISH);
  EXPECT_EQ(ui::ThreadLanguage(), ui::LANG_POLISH);
  // The Polish word can only come from an installed translator, since the source text is "Cancel".
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Anuluj");
  // Translators work for the whole application, so one left installed would change texts in later
  // tests.
  removeTranslators();
  ui::SetThreadLanguage(saved);
}

// Dialog 5 exists in both languages and the thread's language decides between them. Dialog 6
// exists only in Polish and is still found from English; an unknown number gives null.
TEST(Language, TemplateOfCurrentLanguageElseAny) {
  ResourceModule m;
  ASSERT_TRUE(
      m.LoadScriptText("LANGUAGE 1045\n5 DIALOG 0,0,1,1\nCAPTION \"pl\"\nBEGIN\nEND\n"
                       "LANGUAGE 1033\n5 DIALOG 0,0,1,1\nCAPTION \"en\"\nBEGIN\nEND\n"
                       "LANGUAGE 1045\n6 DIALOG 0,0,1,1\nCAPTION \"only pl\"\nBEGIN\nEND\n",
                       kDataDir));
  {
    // The inner block ends this scope before the English one begins, so the two restore in the
    // right order.
    LanguageScope lang(ui::LANG_POLISH);
    EXPECT_EQ(m.FindDialog(5)->caption, "pl");
  }
  LanguageScope lang(ui::LANG_ENGLISH_US);
  EXPECT_EQ(m.FindDialog(5)->caption, "en");
  EXPECT_EQ(m.FindDialog(6)->caption, "only pl");
  EXPECT_EQ(m.FindDialog(7), nullptr);
}

TEST(LoadString, LeavesTargetUnchangedWithoutTextInLanguage) {
  // LoadString takes no module and reads the current one, so the script has to be loaded there. It
  // is cleared first in case an earlier test left something in it.
  ResourceModule& m = ResourceModule::Current();
  m.Clear();
  ASSERT_TRUE(
      m.LoadScriptText("LANGUAGE 1033\nSTRINGTABLE\nBEGIN\n 1 \"one\"\n 2 \"\"\nEND\n"
                       "LANGUAGE 1045\nSTRINGTABLE\nBEGIN\n 3 \"trzy\"\nEND\n",
                       kDataDir));
  LanguageScope lang(ui::LANG_ENGLISH_US);
  ui::CString s = "before";
  EXPECT_TRUE(ui::LoadString(s, 1));
  EXPECT_EQ(s, "one");
  // Reset before each call, so that a target left alone can be told from one that was written.
  s = "before";
  EXPECT_TRUE(ui::LoadString(s, 2));  // an empty text is a text
  EXPECT_EQ(s, "");
  s = "before";
  EXPECT_FALSE(ui::LoadString(s, 3));  // Polish only
  EXPECT_EQ(s, "before");
  EXPECT_FALSE(ui::LoadString(s, 99));
  EXPECT_EQ(s, "before");
  // Here a missing text and an empty one look the same; a caller who must tell them apart needs
  // the result of LoadString.
  EXPECT_EQ(ui::LoadStringOrEmpty(3), "");
  m.Clear();
}

TEST(ProgramResources, TheScriptsBuiltIntoTheProgram) {
  ResourceModule& m = ResourceModule::Current();
  LanguageScope lang(ui::LANG_ENGLISH_US);
  ui::CString error;
  ASSERT_TRUE(ui::LoadProgramResources("uitest", &error)) << error;
  // The strings and icons arrive in the current module, which is why the test clears it at the
  // end.
  EXPECT_EQ(ui::LoadStringOrEmpty(1), "built in");
  EXPECT_NE(ui::LoadIcon(7), nullptr);

  EXPECT_FALSE(ui::LoadProgramResources("no-such-program", &error));
  // The message names the program that has no resources.
  EXPECT_TRUE(error.Contains("no-such-program")) << error;
  m.Clear();
}

// ---- formatting -------------------------------------------------------------------------

TEST(FormatString, CRulesOnUtf8) {
  // The suffixes make each argument the type its conversion expects, as with printf: %lu needs an
  // unsigned long.
  EXPECT_EQ(ui::FormatString("Version: %lu, port %u, %d", 256ul, 771u, -5), "Version: 256, port 771, -5");
  EXPECT_EQ(ui::FormatString("%02x:%02X", 0x0au, 0xabu), "0a:AB");
  EXPECT_EQ(ui::FormatString("Hasło %s ż", "zażółć"), "Hasło zażółć ż");
  EXPECT_EQ(ui::FormatString("http://%s", "10.0.0.1"), "http://10.0.0.1");
  EXPECT_EQ(ui::FormatString("100%%"), "100%");
  // Bytes that are not UTF-8 become replacement characters.
  EXPECT_EQ(ui::FormatString("[%s]",
                             "a\xff"
                             "b"),
            QString::fromUtf8("[a\xEF\xBF\xBD"
                              "b]"));
  // Longer than the first buffer.
  std::string longText(5000, 'x');
  // 5000 letters and the two brackets: nothing may be cut off when the text outgrows the first
  // buffer.
  EXPECT_EQ(ui::FormatString("<%s>", longText.c_str()).GetLength(), 5002);
}

TEST(FormatString, RefusesFormatsThatWriteThroughArguments) {
  int n = 7;
  // %n would store the count of characters written so far, here 2, into n. The format comes back
  // as plain text instead, and n keeps its 7.
  EXPECT_EQ(ui::FormatString("ab%n", &n), "ab%n");
  EXPECT_EQ(n, 7);
}

// ---- dialog units --------------------------------------------------------------------------

TEST(DialogUnits, DialogFontAndBaseUnits) {
  QFont font = ui::qt::DialogFont("Microsoft Sans Serif", 8);
  // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
  EXPECT_EQ(font.pixelSize(), 11);
  // QFontInfo reports the font actually used, so this needs Liberation Sans on the machine. The
  // next line reads the family requested, which shows that DialogFont itself replaces the Windows
  // name.
  EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans");
  EXPECT_EQ(ui::qt::DialogFont("MS Shell Dlg", 8).family(), "Liberation Sans");

  QFontMetricsF fm(font);
  // The average width over the 52 letters, the usual way to get a horizontal base unit; the
  // rounded result may be at most half a pixel away.
  qreal avg = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
  QSize base = ui::qt::DialogBaseUnits(font);
  EXPECT_LE(std::abs(base.width() - avg), 0.5);
  EXPECT_GE(base.height(), fm.ascent() + fm.descent());
  EXPECT_LT(base.height(), fm.ascent() + fm.descent() + 2);
  // Liberation Sans at 11 px: the classic 6 x 13 of the platform's 8-point
  // dialog font.
  EXPECT_EQ(base, QSize(6, 13));
}

// Horizontal units are quarters of the base width and vertical ones eighths of the base height.
// The two corners are mapped and rounded, then subtracted, so neighbouring controls still meet.
// For y 20 and height 310: 20 * 13 / 8 = 32.5 gives 33, 330 * 13 / 8 = 536.25 gives 536, and the
// height is 536 - 33 = 503.
TEST(DialogUnits, MapsCornersWithRounding) {
  QFont font = ui::qt::DialogFont("MS Shell Dlg", 8);
  // The expected pixels hold only for a 6 x 13 base, so with another font the test stops here.
  ASSERT_EQ(ui::qt::DialogBaseUnits(font), QSize(6, 13));
  struct Case {
    QRect du;
    QRect px;
  } cases[] = {
      {QRect(0, 0, 4, 8), QRect(0, 0, 6, 13)},
      {QRect(0, 0, 488, 340), QRect(0, 0, 732, 553)},      // 340 * 13 / 8 = 552.5
      {QRect(13, 20, 327, 310), QRect(20, 33, 490, 503)},  // corners 19.5 -> 20, 510
      {QRect(1, 1, 1, 1), QRect(2, 2, 1, 1)},              // 1.5 -> 2, 3; 1.625 -> 2, 3.25 -> 3
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::qt::MapDialogRect(c.du, font), c.px) << c.du.x() << "," << c.du.y();
    // The same table runs through the function that takes the base units as numbers, so both must
    // round alike.
    const ui::Rect px = ui::MapDialogRect(ui::Rect{c.du.x(), c.du.y(), c.du.width(), c.du.height()}, 6, 13);
    EXPECT_EQ(QRect(px.x, px.y, px.cx, px.cy), c.px) << c.du.x() << "," << c.du.y();
  }
}

}  // namespace
