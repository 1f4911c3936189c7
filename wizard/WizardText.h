// WizardText.h - the wizard's text forms, apart from any window: the MAC
// address form, dotted decimal, and the texts built from a record.
#ifndef WIZARD_WIZARDTEXT_H
#define WIZARD_WIZARDTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "addp.h"

namespace wizard {

// "%02X:%02X:%02X:%02X:%02X:%02X", bytes in record order.
std::string FormatMac(const uint8_t mac[6]);

// Dotted decimal of an address in network byte order (first octet in the
// first byte in memory).
std::string DottedDecimal(uint32_t network);

// A text field of a record (at most size bytes, NUL-terminated or not) as a
// string that ends at its first NUL.
std::string RecordText(const char* field, size_t size);

template <size_t N>
std::string RecordText(const char (&field)[N]) {
  return RecordText(field, N);
}

}  // namespace wizard

#endif  // WIZARD_WIZARDTEXT_H
