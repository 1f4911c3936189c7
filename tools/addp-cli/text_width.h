// text_width.h - how wide a text is on a terminal, and tables aligned by it.
// A UTF-8 host name is counted in columns, not bytes: a letter with a
// combining accent takes one column, a CJK character two.
#ifndef ADDP_CLI_TEXT_WIDTH_H
#define ADDP_CLI_TEXT_WIDTH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace addpcli {

// Columns one code point takes: 0 for combining marks and zero-width
// format characters, 2 for East Asian wide and fullwidth characters, 1
// otherwise (control characters never reach here: PlainText escapes them).
int CodePointWidth(uint32_t codePoint);

// Columns the text takes. A byte that does not start a valid UTF-8
// sequence counts as one column.
size_t DisplayWidth(std::string_view text);

// The longest start of text that fits in width columns, cut between
// characters (a zero-width mark stays with the character before it).
std::string_view FitToWidth(std::string_view text, size_t width);

// text followed by spaces up to width columns (nothing added when it is
// already as wide or wider).
std::string PadToWidth(std::string_view text, size_t width);

// A table whose columns are as wide as their widest cell (heading
// included), two spaces apart; the last column is not padded, so no line
// ends in blanks. Cells are shown as given: device texts must be made
// plain (PlainText) before they go in.
class TextTable {
 public:
  explicit TextTable(std::vector<std::string> heading) : heading_(std::move(heading)) {}
  void AddRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  size_t RowCount() const { return rows_.size(); }
  // The heading line, then one line a row, without line ends.
  std::vector<std::string> Lines() const;
  // The same, each line ended with '\n'.
  std::string Text() const;

 private:
  std::vector<std::string> heading_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace addpcli

#endif  // ADDP_CLI_TEXT_WIDTH_H
