// wizard_test_support.h - what the wizard's tests share.
#ifndef WIZARD_TESTS_SUPPORT_H
#define WIZARD_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "WizardState.h"
#include "qt_ui.h"
#include "ui_test.h"

namespace wizardtest {

// The tests speak of the wizard's pages and numbers by their plain names.
using namespace wizard;

// Loads Setupra's resource scripts from the source tree, each script's text
// passed through edit first when one is given.
void LoadResources(const std::function<QString(const QString&)>& edit = {});

// Loads Setupra's resource scripts from the source tree (once) and makes
// language the current one.
void UseLanguage(uint16_t language);

// Every text of a language by number, straight from the loaded scripts.
ui::CString Text(int id);

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// A fixture with the English texts, a manual clock and a zeroed wizard state.
class WizardTest : public testing::Test {
 protected:
  // The texts are there before members of derived fixtures are made.
  WizardTest() { UseLanguage(ui::LANG_ENGLISH_US); }
  void SetUp() override;
  void TearDown() override;
  ui::ManualClock clock;
  WizardState& state = TheWizardState();
};

}  // namespace wizardtest

#endif  // WIZARD_TESTS_SUPPORT_H
