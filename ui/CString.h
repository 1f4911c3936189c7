// CString.h - the text type of the windowing layer: UTF-8 bytes in a
// std::string, with the few operations of the classic class library's string
// that the dialogs use. It names no toolkit type; each backend converts at
// its own edge (to QString on Qt, to UTF-16 on Windows).
#ifndef UI_CSTRING_H
#define UI_CSTRING_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace ui {

class CString {
 public:
  CString() = default;
  CString(const char* text) : s_(text != nullptr ? text : "") {}  // NOLINT: implicit, like the class library's
  CString(const char* text, size_t bytes) : s_(text, bytes) {}
  CString(std::string text) : s_(std::move(text)) {}  // NOLINT
  CString(std::string_view text) : s_(text) {}        // NOLINT

  // The UTF-8 bytes, NUL-terminated.
  const char* GetString() const { return s_.c_str(); }
  const char* c_str() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  std::string& str() { return s_; }

  bool IsEmpty() const { return s_.empty(); }
  // Length in bytes of UTF-8.
  int GetLength() const { return static_cast<int>(s_.size()); }
  void Empty() { s_.clear(); }
  // Overwrites the bytes before dropping them (passwords).
  void Wipe();

  // Byte offset of the first occurrence of text at or after start, or -1.
  int Find(const CString& text, int start = 0) const;
  bool Contains(const CString& text) const { return Find(text) >= 0; }
  bool StartsWith(const CString& text) const { return s_.rfind(text.s_, 0) == 0; }
  bool EndsWith(const CString& text) const {
    return s_.size() >= text.s_.size() && s_.compare(s_.size() - text.s_.size(), text.s_.size(), text.s_) == 0;
  }

  CString& operator+=(const CString& other) {
    s_ += other.s_;
    return *this;
  }
  CString& operator+=(const char* other) {
    if (other != nullptr) s_ += other;
    return *this;
  }
  CString& operator+=(char c) {
    s_ += c;
    return *this;
  }

  friend CString operator+(CString a, const CString& b) { return a += b; }
  friend CString operator+(CString a, const char* b) { return a += b; }
  friend CString operator+(const char* a, const CString& b) { return CString(a) += b; }

  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char* b) { return a.s_ == (b != nullptr ? b : ""); }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

 private:
  std::string s_;
};

std::ostream& operator<<(std::ostream& os, const CString& text);

}  // namespace ui

#endif  // UI_CSTRING_H
