// WizardState.h - the record Setupra's pages share.
#ifndef WIZARD_WIZARDSTATE_H
#define WIZARD_WIZARDSTATE_H

#include <cstdint>

#include "addp.h"

namespace wizard {

// What the user chose, filled in page by page. There is one for the whole
// process (TheWizardState), zero-filled at start and never reset: going back
// and forward again overwrites its fields.
struct WizardState {
  ADDPDeviceInfo device;   // the chosen device's record, copied whole (discovery page, on Next)
  uint32_t staticIp;       // network byte order; written only when fixed settings are chosen
  uint32_t staticGateway;  // network byte order
  uint32_t staticMask;     // network byte order
  uint8_t useDhcp;         // 1: the device obtains its settings by DHCP; 0: the three fixed values
};

WizardState& TheWizardState();

}  // namespace wizard

#endif  // WIZARD_WIZARDSTATE_H
