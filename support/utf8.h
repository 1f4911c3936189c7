// utf8.h - reading UTF-8 one character at a time, the same way for the
// settings file, the addp command's output and its text widths.
#ifndef ADDP_SUPPORT_UTF8_H
#define ADDP_SUPPORT_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace addpsupport {

// Length of the valid UTF-8 sequence at s[i] (1 to 4) with its code point
// in *codePoint, or 0 when the bytes there are not one (*codePoint is then
// left alone). Overlong forms, surrogates and values past U+10FFFF are not
// valid. i must be less than s.size().
size_t Utf8Sequence(std::string_view s, size_t i, uint32_t* codePoint);

}  // namespace addpsupport

#endif  // ADDP_SUPPORT_UTF8_H
