// wide_text.h - Windows only: UTF-8 to the system's UTF-16 and back, for
// file names, environment variables and the system's texts.
#ifndef ADDP_SUPPORT_WIDE_TEXT_H
#define ADDP_SUPPORT_WIDE_TEXT_H

#if defined(_WIN32)

#include <cstddef>
#include <string>
#include <string_view>

namespace addpsupport {

// Bytes that are not UTF-8 become U+FFFD; an empty text gives an empty one.
std::wstring WideText(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string Utf8Text(std::wstring_view wide);

}  // namespace addpsupport

#endif  // _WIN32

#endif  // ADDP_SUPPORT_WIDE_TEXT_H
