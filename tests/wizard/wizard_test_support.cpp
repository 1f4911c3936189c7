/*
 * Loads the wizard's resource scripts and sets up each test's language, clock and state; unedited
 * scripts stay loaded between tests, and edited ones are replaced at the next UseLanguage.
 */
#include "wizard_test_support.h"
#include "ui_test.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace wizardtest {

namespace {
bool g_pristine = false;  // the module holds the scripts exactly as shipped
}  // namespace

void LoadResources(const std::function<QString(const QString&)>& edit) {
  ui::ResourceModule& module = ui::ResourceModule::Current();
  module.Clear();
  const QDir dir(QStringLiteral(WIZARD_RESOURCE_DIR));
  for (const QString& name : dir.entryList({QStringLiteral("*.rc")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QString text = QString::fromUtf8(file.readAll());
    if (edit) text = edit(text);
    ui::CString error;
    ASSERT_TRUE(module.LoadScriptText(ui::FromQString(text), ui::FromQString(dir.absolutePath()), &error)) << error;
  }
  // Edited text clears the flag, so the next SetUp reloads the scripts through UseLanguage.
  g_pristine = !edit;
}

void UseLanguage(uint16_t language) {
  if (!g_pristine) LoadResources();
  ui::SetThreadLanguage(language);
}

ui::CString Text(int id) { return ui::LoadStringOrEmpty(id); }

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

void WizardTest::SetUp() {
  UseLanguage(ui::LANG_ENGLISH_US);
  ui::SetClock(&clock);
  state = WizardState{};
}

void WizardTest::TearDown() {
  // Messages still queued run here while the test's clock and modal hook are in place.
  ui::PumpMessages();
  ui::SetClock(nullptr);
  ui::SetModalHook(nullptr);
}

}  // namespace wizardtest
