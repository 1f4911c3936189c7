// Every language of the table (ui/languages.txt) has every text of the
// programs: each string id of Scoutra's and Setupra's tables exists in each
// language, and each of Setupra's templates and pictures too. Scoutra's
// templates exist in one language only (its dialogs set their texts from
// the string tables at start), so there they must all share that one.
// Resources in a language the table does not name would never be shown.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resource_script.h"

namespace {

struct Program {
  const char* name;
  const char* dir;
  bool templatesInEveryLanguage;
  // Strings whose absence in a language is meant (Scoutra's 10044: no text
  // there makes the reboot dialog's name line the bare product name).
  std::set<int> optionalStrings;
};

std::string LanguageName(uint16_t id) {
  const ui::Language* language = ui::FindLanguage(id);
  return language != nullptr ? language->tag : std::to_string(id);
}

// What is missing in the languages, one line each; empty when nothing is.
std::vector<std::string> Gaps(const ui::detail::ParsedScript& script, const Program& program,
                              std::span<const ui::Language> languages) {
  std::vector<std::string> gaps;
  std::set<uint16_t> used;
  std::map<int, std::set<uint16_t>> strings, dialogs, pictures;
  for (const auto& [id, language, text] : script.strings) strings[id].insert(language), used.insert(language);
  for (const auto& dialog : script.dialogs) dialogs[dialog.id].insert(dialog.language), used.insert(dialog.language);
  for (const auto* list : {&script.icons, &script.bitmaps})
    for (const auto& [id, language, path] : *list) pictures[id].insert(language), used.insert(language);
  for (uint16_t language : used)
    if (ui::FindLanguage(language) == nullptr)
      gaps.push_back("resources in language " + std::to_string(language) + ", which the table does not name");

  auto everyLanguage = [&](const char* kind, const std::map<int, std::set<uint16_t>>& entries,
                           const std::set<int>& optional) {
    for (const auto& [id, in] : entries) {
      if (optional.count(id) != 0) continue;
      for (const ui::Language& language : languages)
        if (in.count(language.id) == 0)
          gaps.push_back(std::string(kind) + " " + std::to_string(id) + " missing in " + language.tag);
    }
  };
  everyLanguage("string", strings, program.optionalStrings);
  for (const ui::Language& language : languages)
    if (std::none_of(script.strings.begin(), script.strings.end(),
                     [&](const auto& s) { return std::get<1>(s) == language.id; }))
      gaps.push_back(std::string("no string table in ") + language.tag);
  if (program.templatesInEveryLanguage) {
    everyLanguage("template", dialogs, {});
    everyLanguage("picture", pictures, {});
  } else {
    std::set<uint16_t> shared;
    for (const auto* entries : {&dialogs, &pictures})
      for (const auto& [id, in] : *entries) shared.insert(in.begin(), in.end());
    if (shared.size() > 1) {
      std::string names;
      for (uint16_t l : shared) names += " " + LanguageName(l);
      gaps.push_back("templates and pictures in more than one language:" + names);
    }
  }
  return gaps;
}

bool Parse(const std::string& text, const std::string& dir, ui::detail::ParsedScript* script, ui::CString* error) {
  return ui::detail::ParseScript(ui::CString(text), "<test>", ui::CString(dir), script, error,
                                 [](const ui::CString&) { return true; });
}

// The program's scripts, parsed into one, in the order the programs load them.
ui::detail::ParsedScript LoadProgram(const Program& program) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(program.dir))
    if (entry.path().extension() == ".rc") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  EXPECT_FALSE(files.empty()) << program.dir;
  ui::detail::ParsedScript all;
  for (const auto& file : files) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    ui::detail::ParsedScript one;
    ui::CString error;
    EXPECT_TRUE(ui::detail::ParseScript(ui::CString(text.str()), ui::CString(file.string()),
                                        ui::CString(file.parent_path().string()), &one, &error, nullptr))
        << error;
    all.dialogs.insert(all.dialogs.end(), one.dialogs.begin(), one.dialogs.end());
    all.strings.insert(all.strings.end(), one.strings.begin(), one.strings.end());
    all.icons.insert(all.icons.end(), one.icons.begin(), one.icons.end());
    all.bitmaps.insert(all.bitmaps.end(), one.bitmaps.begin(), one.bitmaps.end());
  }
  return all;
}

const Program kFinder{"Scoutra", RESOURCES_DIR "/finder", false, {10044}};
const Program kWizard{"Setupra", RESOURCES_DIR "/wizard", true, {}};

TEST(LanguageCoverage, EveryProgramHasEveryTextInEveryLanguage) {
  for (const Program* program : {&kFinder, &kWizard}) {
    SCOPED_TRACE(program->name);
    const ui::detail::ParsedScript script = LoadProgram(*program);
    EXPECT_FALSE(script.strings.empty());
    EXPECT_FALSE(script.dialogs.empty());
    for (const std::string& gap : Gaps(script, *program, ui::Languages())) ADD_FAILURE() << gap;
  }
}

// The check itself finds each kind of gap (a fixture in the table's first
// two languages, checked against those two).
TEST(LanguageCoverage, FindsWhatIsMissing) {
  ASSERT_GE(ui::Languages().size(), 2u);
  const ui::Language& a = ui::Languages()[0];
  const ui::Language& b = ui::Languages()[1];
  const std::string la = "LANGUAGE " + std::to_string(a.id) + "\n";
  const std::string lb = "LANGUAGE " + std::to_string(b.id) + "\n";
  const std::string both = la + "STRINGTABLE\nBEGIN\n 1 \"one\"\n 2 \"two\"\n 3 \"x\"\nEND\n" +  //
                           lb + "STRINGTABLE\nBEGIN\n 1 \"jeden\"\n 3 \"y\"\nEND\n";
  const std::string dialog = " DIALOG 0,0,10,10\nBEGIN\nEND\n";
  struct Case {
    const char* name;
    std::string script;
    bool templatesInEveryLanguage;
    std::set<int> optional;
    std::vector<std::string> gaps;
  };
  // clang-format off
  const Case cases[] = {
      {"string missing", both, true, {}, {std::string("string 2 missing in ") + b.tag}},
      {"optional string", both, true, {2}, {}},
      {"template missing", both + la + "7" + dialog + "8" + dialog + lb + "7" + dialog + "9 BITMAP \"p.png\"\n", true, {2},
       {std::string("template 8 missing in ") + b.tag, std::string("picture 9 missing in ") + a.tag}},
      {"templates in one language", both + lb + "7" + dialog + "8" + dialog, false, {2}, {}},
      {"templates in two", both + la + "7" + dialog + lb + "8" + dialog, false, {2},
       {std::string("templates and pictures in more than one language: ") + a.tag + " " + b.tag}},
      {"no table in a language", la + "STRINGTABLE\nBEGIN\n 1 \"one\"\nEND\n", true, {1},
       {std::string("no string table in ") + b.tag}},
      {"language not in the table", both + "LANGUAGE 0\nSTRINGTABLE\nBEGIN\n 1 \"?\"\nEND\n", true, {2},
       {"resources in language 0, which the table does not name"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::detail::ParsedScript script;
    ui::CString error;
    ASSERT_TRUE(Parse(c.script, ".", &script, &error)) << error;
    const ui::Language two[] = {a, b};
    EXPECT_EQ(Gaps(script, Program{c.name, ".", c.templatesInEveryLanguage, c.optional}, two), c.gaps);
  }
}

}  // namespace
