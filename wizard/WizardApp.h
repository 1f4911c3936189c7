// WizardApp.h - Setupra's application object.
#ifndef WIZARD_WIZARDAPP_H
#define WIZARD_WIZARDAPP_H

#include <cstdint>

namespace wizard {

class CWizardApp {
 public:
  // Chooses the language, runs the wizard modally and returns false: the
  // program ends when the wizard closes, whatever its result.
  bool InitInstance();

  // The language the wizard shows for a user language identifier: the one
  // of its primary language (any region) when the programs have it, else
  // the default one (ui::ChooseLanguage). Sets it as the thread's language.
  static uint16_t SelectLanguage(uint16_t languageId);
};

}  // namespace wizard

#endif  // WIZARD_WIZARDAPP_H
