// languages.cpp - the table of languages (ui/languages.txt, made into C++
// rows at build time), the choice among them and the thread's language.
#include <atomic>

#include "ui.h"

namespace ui {

namespace {

constexpr Language kLanguages[] = {
#include "ui_languages.inc"
};

std::atomic<uint16_t> g_language{kLanguages[0].id};

}  // namespace

std::span<const Language> Languages() { return kLanguages; }

const Language& DefaultLanguage() { return kLanguages[0]; }

const Language* FindLanguage(uint16_t id) {
  for (const Language& language : kLanguages)
    if (language.id == id) return &language;
  return nullptr;
}

const Language* FindLanguageByTag(std::string_view tag) {
  for (const Language& language : kLanguages)
    if (tag == language.tag) return &language;
  return nullptr;
}

uint16_t ChooseLanguage(uint16_t languageId) {
  for (const Language& language : kLanguages)
    if ((languageId & 0x3FF) == language.primary) return language.id;
  return DefaultLanguage().id;
}

void SetThreadLanguage(uint16_t language) { g_language.store(language); }
uint16_t ThreadLanguage() { return g_language.load(); }

}  // namespace ui
