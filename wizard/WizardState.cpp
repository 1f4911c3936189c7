#include "WizardState.h"

namespace wizard {

WizardState& TheWizardState() {
  static WizardState state{};  // zero-filled
  return state;
}

}  // namespace wizard
