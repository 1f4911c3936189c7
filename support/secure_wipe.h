// secure_wipe.h - the one way the programs wipe memory that held a password
// (Scoutra, Setupra, addp and the windowing layer's CString::Wipe): a call
// the compiler may not drop as a dead store, unlike memset or std::fill on
// memory that is freed or reused right after.
#ifndef ADDP_SUPPORT_SECURE_WIPE_H
#define ADDP_SUPPORT_SECURE_WIPE_H

#include <cstddef>
#include <string>

namespace addpsupport {

// Overwrites size bytes at data with zeros (SecureZeroMemory on Windows,
// explicit_bzero on glibc, a loop through a volatile pointer elsewhere).
void SecureWipe(void* data, size_t size);

// Wipes the string's bytes, then empties it.
void SecureWipe(std::string& text);

}  // namespace addpsupport

#endif  // ADDP_SUPPORT_SECURE_WIPE_H
