#include "WizardState.h"

WizardState& TheWizardState() {
  static WizardState state{};  // zero-filled
  return state;
}
