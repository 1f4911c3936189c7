// text_lines.h - reading a text file line by line as editors and
// spreadsheets write them: a UTF-8 byte-order mark at the start is skipped,
// and a line may end in "\r\n" or "\n" (or in nothing, at the end). Used by
// the settings file and by the addp command's plan files, so that both read
// the same files alike.
#ifndef ADDP_SUPPORT_TEXT_LINES_H
#define ADDP_SUPPORT_TEXT_LINES_H

#include <cstddef>
#include <string_view>

namespace addpsupport {

class TextLines {
 public:
  explicit TextLines(std::string_view text) : rest_(text) {
    if (rest_.substr(0, 3) == "\xEF\xBB\xBF") rest_.remove_prefix(3);
  }

  // The next line without its line end; false after the last one.
  bool Next(std::string_view* line) {
    if (rest_.empty()) return false;
    ++number_;
    const size_t end = rest_.find('\n');
    *line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    return true;
  }

  // The 1-based number of the line Next gave last.
  size_t Number() const { return number_; }

 private:
  std::string_view rest_;
  size_t number_ = 0;
};

}  // namespace addpsupport

#endif  // ADDP_SUPPORT_TEXT_LINES_H
