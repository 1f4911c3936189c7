// rc_parser.cpp - reads the resource scripts (.rc) of the programs: dialog
// templates, string tables, icons and bitmaps, per language.
#include <cctype>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "resource_script.h"

namespace ui::detail {

namespace {

// Turns the text of a resource script into a ParsedScript. The Lexer cuts the text into tokens,
// and the Parser, a recursive descent parser that looks one token ahead, appends what it reads to
// the lists of dialogs, strings, icons and bitmaps, each entry with its language. The two name
// tables turn symbolic styles and ids into numbers on the way. The first mistake throws a
// ParseError with its line, which ends the whole run; ParseScript catches it, makes it a message,
// and fills the caller's result only when the entire text was read.
const std::unordered_map<std::string, DWORD>& StyleNames() {
  // Built on the first call and shared afterwards. Several names may have one value (WS_GROUP and
  // WS_MINIMIZEBOX are both 0x00020000), so a value cannot be turned back into a name. The keys
  // are matched exactly, unlike the statement keywords, which go through Upper: "begin" is
  // accepted, "ws_child" is an unknown style.
  static const std::unordered_map<std::string, DWORD> names = {
      // window styles
      {"WS_OVERLAPPED", 0x00000000u},
      {"WS_POPUP", 0x80000000u},
      {"WS_CHILD", 0x40000000u},
      {"WS_CHILDWINDOW", 0x40000000u},
      {"WS_MINIMIZE", 0x20000000u},
      {"WS_ICONIC", 0x20000000u},
      {"WS_VISIBLE", 0x10000000u},
      {"WS_DISABLED", 0x08000000u},
      {"WS_CLIPSIBLINGS", 0x04000000u},
      {"WS_CLIPCHILDREN", 0x02000000u},
      {"WS_MAXIMIZE", 0x01000000u},
      {"WS_CAPTION", 0x00C00000u},
      {"WS_BORDER", 0x00800000u},
      {"WS_DLGFRAME", 0x00400000u},
      {"WS_VSCROLL", 0x00200000u},
      {"WS_HSCROLL", 0x00100000u},
      {"WS_SYSMENU", 0x00080000u},
      {"WS_THICKFRAME", 0x00040000u},
      {"WS_SIZEBOX", 0x00040000u},
      {"WS_GROUP", 0x00020000u},
      {"WS_TABSTOP", 0x00010000u},
      {"WS_MINIMIZEBOX", 0x00020000u},
      {"WS_MAXIMIZEBOX", 0x00010000u},
      {"WS_TILED", 0x00000000u},
      {"WS_OVERLAPPEDWINDOW", 0x00CF0000u},
      {"WS_TILEDWINDOW", 0x00CF0000u},
      {"WS_POPUPWINDOW", 0x80880000u},
      // extended window styles
      {"WS_EX_DLGMODALFRAME", 0x1u},
      {"WS_EX_NOPARENTNOTIFY", 0x4u},
      {"WS_EX_TOPMOST", 0x8u},
      {"WS_EX_ACCEPTFILES", 0x10u},
      {"WS_EX_TRANSPARENT", 0x20u},
      {"WS_EX_MDICHILD", 0x40u},
      {"WS_EX_TOOLWINDOW", 0x80u},
      {"WS_EX_WINDOWEDGE", 0x100u},
      {"WS_EX_CLIENTEDGE", 0x200u},
      {"WS_EX_CONTEXTHELP", 0x400u},
      {"WS_EX_RIGHT", 0x1000u},
      {"WS_EX_LEFT", 0x0u},
      {"WS_EX_RTLREADING", 0x2000u},
      {"WS_EX_LTRREADING", 0x0u},
      {"WS_EX_LEFTSCROLLBAR", 0x4000u},
      {"WS_EX_RIGHTSCROLLBAR", 0x0u},
      {"WS_EX_CONTROLPARENT", 0x10000u},
      {"WS_EX_STATICEDGE", 0x20000u},
      {"WS_EX_APPWINDOW", 0x40000u},
      {"WS_EX_OVERLAPPEDWINDOW", 0x300u},
      {"WS_EX_PALETTEWINDOW", 0x188u},
      {"WS_EX_LAYERED", 0x80000u},
      {"WS_EX_NOINHERITLAYOUT", 0x100000u},
      {"WS_EX_LAYOUTRTL", 0x400000u},
      {"WS_EX_COMPOSITED", 0x2000000u},
      {"WS_EX_NOACTIVATE", 0x8000000u},
      // dialog styles
      {"DS_ABSALIGN", 0x1u},
      {"DS_SYSMODAL", 0x2u},
      {"DS_3DLOOK", 0x4u},
      {"DS_FIXEDSYS", 0x8u},
      {"DS_NOFAILCREATE", 0x10u},
      {"DS_LOCALEDIT", 0x20u},
      {"DS_SETFONT", 0x40u},
      {"DS_MODALFRAME", 0x80u},
      {"DS_NOIDLEMSG", 0x100u},
      {"DS_SETFOREGROUND", 0x200u},
      {"DS_CONTROL", 0x400u},
      {"DS_CENTER", 0x800u},
      {"DS_CENTERMOUSE", 0x1000u},
      {"DS_CONTEXTHELP", 0x2000u},
      {"DS_SHELLFONT", 0x48u},
      // static controls
      {"SS_LEFT", 0x0u},
      {"SS_CENTER", 0x1u},
      {"SS_RIGHT", 0x2u},
      {"SS_ICON", 0x3u},
      {"SS_BLACKRECT", 0x4u},
      {"SS_GRAYRECT", 0x5u},
      {"SS_WHITERECT", 0x6u},
      {"SS_BLACKFRAME", 0x7u},
      {"SS_GRAYFRAME", 0x8u},
      {"SS_WHITEFRAME", 0x9u},
      {"SS_USERITEM", 0xAu},
      {"SS_SIMPLE", 0xBu},
      {"SS_LEFTNOWORDWRAP", 0xCu},
      {"SS_OWNERDRAW", 0xDu},
      {"SS_BITMAP", 0xEu},
      {"SS_ENHMETAFILE", 0xFu},
      {"SS_ETCHEDHORZ", 0x10u},
      {"SS_ETCHEDVERT", 0x11u},
      {"SS_ETCHEDFRAME", 0x12u},
      {"SS_TYPEMASK", 0x1Fu},
      {"SS_REALSIZECONTROL", 0x40u},
      {"SS_NOPREFIX", 0x80u},
      {"SS_NOTIFY", 0x100u},
      {"SS_CENTERIMAGE", 0x200u},
      {"SS_RIGHTJUST", 0x400u},
      {"SS_REALSIZEIMAGE", 0x800u},
      {"SS_SUNKEN", 0x1000u},
      {"SS_EDITCONTROL", 0x2000u},
      {"SS_ENDELLIPSIS", 0x4000u},
      {"SS_PATHELLIPSIS", 0x8000u},
      {"SS_WORDELLIPSIS", 0xC000u},
      {"SS_ELLIPSISMASK", 0xC000u},
      // buttons
      {"BS_PUSHBUTTON", 0x0u},
      {"BS_DEFPUSHBUTTON", 0x1u},
      {"BS_CHECKBOX", 0x2u},
      {"BS_AUTOCHECKBOX", 0x3u},
      {"BS_RADIOBUTTON", 0x4u},
      {"BS_3STATE", 0x5u},
      {"BS_AUTO3STATE", 0x6u},
      {"BS_GROUPBOX", 0x7u},
      {"BS_USERBUTTON", 0x8u},
      {"BS_AUTORADIOBUTTON", 0x9u},
      {"BS_PUSHBOX", 0xAu},
      {"BS_OWNERDRAW", 0xBu},
      {"BS_TYPEMASK", 0xFu},
      {"BS_LEFTTEXT", 0x20u},
      {"BS_RIGHTBUTTON", 0x20u},
      {"BS_TEXT", 0x0u},
      {"BS_ICON", 0x40u},
      {"BS_BITMAP", 0x80u},
      {"BS_LEFT", 0x100u},
      {"BS_RIGHT", 0x200u},
      {"BS_CENTER", 0x300u},
      {"BS_TOP", 0x400u},
      {"BS_BOTTOM", 0x800u},
      {"BS_VCENTER", 0xC00u},
      {"BS_PUSHLIKE", 0x1000u},
      {"BS_MULTILINE", 0x2000u},
      {"BS_NOTIFY", 0x4000u},
      {"BS_FLAT", 0x8000u},
      // edit fields
      {"ES_LEFT", 0x0u},
      {"ES_CENTER", 0x1u},
      {"ES_RIGHT", 0x2u},
      {"ES_MULTILINE", 0x4u},
      {"ES_UPPERCASE", 0x8u},
      {"ES_LOWERCASE", 0x10u},
      {"ES_PASSWORD", 0x20u},
      {"ES_AUTOVSCROLL", 0x40u},
      {"ES_AUTOHSCROLL", 0x80u},
      {"ES_NOHIDESEL", 0x100u},
      {"ES_OEMCONVERT", 0x400u},
      {"ES_READONLY", 0x800u},
      {"ES_WANTRETURN", 0x1000u},
      {"ES_NUMBER", 0x2000u},
      // list views
      {"LVS_ICON", 0x0u},
      {"LVS_REPORT", 0x1u},
      {"LVS_SMALLICON", 0x2u},
      {"LVS_LIST", 0x3u},
      {"LVS_TYPEMASK", 0x3u},
      {"LVS_SINGLESEL", 0x4u},
      {"LVS_SHOWSELALWAYS", 0x8u},
      {"LVS_SORTASCENDING", 0x10u},
      {"LVS_SORTDESCENDING", 0x20u},
      {"LVS_SHAREIMAGELISTS", 0x40u},
      {"LVS_NOLABELWRAP", 0x80u},
      {"LVS_AUTOARRANGE", 0x100u},
      {"LVS_EDITLABELS", 0x200u},
      {"LVS_OWNERDRAWFIXED", 0x400u},
      {"LVS_ALIGNTOP", 0x0u},
      {"LVS_ALIGNLEFT", 0x800u},
      {"LVS_OWNERDATA", 0x1000u},
      {"LVS_NOSCROLL", 0x2000u},
      {"LVS_NOCOLUMNHEADER", 0x4000u},
      {"LVS_NOSORTHEADER", 0x8000u},
      // progress bars
      {"PBS_SMOOTH", 0x1u},
      {"PBS_VERTICAL", 0x4u},
      {"PBS_MARQUEE", 0x8u},
      {"PBS_SMOOTHREVERSE", 0x10u},
  };
  return names;
}

// A few classic names for ids and languages.
bool LookUpNumberName(const std::string& name, long long* value) {
  // These stand wherever ParseSignedNumber reads a number. IDC_STATIC gives -1, so a control id
  // may be negative. Case counts here too.
  static const std::unordered_map<std::string, long long> names = {
      {"IDOK", 1},
      {"IDCANCEL", 2},
      {"IDABORT", 3},
      {"IDRETRY", 4},
      {"IDIGNORE", 5},
      {"IDYES", 6},
      {"IDNO", 7},
      {"IDC_STATIC", -1},
      {"LANG_NEUTRAL", 0},
      {"LANG_ENGLISH", 0x09},
      {"LANG_POLISH", 0x15},
      {"SUBLANG_NEUTRAL", 0},
      {"SUBLANG_DEFAULT", 1},
      {"SUBLANG_ENGLISH_US", 1},
      {"SUBLANG_POLISH_POLAND", 1},
  };
  auto it = names.find(name);
  // On a miss *value keeps what it had; the caller must go by the result.
  if (it == names.end()) return false;
  *value = it->second;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Identifiers: ASCII letters, digits, '_', and any byte of a UTF-8 sequence.
bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
// A digit may continue a word but not start one, so Next can tell a number from a word by its
// first character.
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }

std::string Upper(std::string s) {
  // The cast is needed because toupper is undefined for negative values, which the bytes of UTF-8
  // text are where char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Folds both sides, so callers may pass the keyword in any case, as NormalClassName does with
// "SysListView32".
bool EqualNoCase(const std::string& a, const char* b) { return Upper(a) == Upper(b); }

template <typename... Parts>
std::string Cat(const Parts&... parts) {
  // Each part is added with +=, so a number must go through std::to_string first: a plain int
  // would be appended as one character.
  std::string out;
  ((out += parts), ...);
  return out;
}

// End is the kind of a fresh Token, which is what Next returns at the end of the text. Other
// covers every character without a kind of its own; no rule of the Parser accepts it, so a '#'
// line, for instance, is an error: nothing is preprocessed here.
enum class Tok { End, Ident, Number, String, Comma, Bar, Minus, LParen, RParen, LBrace, RBrace, Other };

// For a Number, text holds the spelling with prefix and suffix, and number its value, 0 to
// 0xFFFFFFFF; a minus sign is a token of its own. line is where the token begins, so messages
// point there.
struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifier, string contents (UTF-8), or the character
  long long number = 0;
  int line = 0;
};

// Carries a mistake from any depth of the Lexer or Parser straight to ParseScript. It is not a
// std::exception, so a handler for that type does not catch it.
class ParseError {
 public:
  ParseError(int line, std::string what) : line(line), what(std::move(what)) {}
  int line;
  std::string what;
};

// Works on its own copy of the text, with pos_ at the next unread byte and line_ counting from 1.
// Each call of Next moves past one token.
class Lexer {
 public:
  explicit Lexer(const std::string& text) : s_(text) {
    if (s_.rfind("\xEF\xBB\xBF", 0) == 0) pos_ = 3;  // byte order mark
  }

  Token Next() {
    SkipSpace();
    Token t;
    t.line = line_;
    // pos_ stays at the end, so further calls keep returning End and the Parser may look at it as
    // often as it likes.
    if (pos_ >= s_.size()) return t;
    char c = s_[pos_];
    // The wide prefix of L"text" has to be checked before words are, or the L would come out as an
    // identifier of its own. The prefix is dropped; the contents are the same either way.
    if (c == '"' || ((c == 'L' || c == 'l') && pos_ + 1 < s_.size() && s_[pos_ + 1] == '"')) {
      if (c != '"') ++pos_;
      t.kind = Tok::String;
      t.text = ReadString();
      return t;
    }
    if (IsDigit(c)) {
      t.kind = Tok::Number;
      t.number = ReadNumber(&t.text);
      return t;
    }
    if (IsWordStart(c)) {
      size_t start = pos_;
      while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
      t.kind = Tok::Ident;
      t.text = s_.substr(start, pos_ - start);
      return t;
    }
    ++pos_;
    t.text = std::string(1, c);
    switch (c) {
      case ',': t.kind = Tok::Comma; break;
      case '|': t.kind = Tok::Bar; break;
      case '-': t.kind = Tok::Minus; break;
      case '(': t.kind = Tok::LParen; break;
      case ')': t.kind = Tok::RParen; break;
      case '{': t.kind = Tok::LBrace; break;
      case '}': t.kind = Tok::RBrace; break;
      default: t.kind = Tok::Other; break;
    }
    return t;
  }

 private:
  void SkipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      // A // comment stops in front of its newline, so that this branch counts it. Block comments
      // count their own newlines as they are skipped.
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        // Kept so that an unterminated comment is reported where it opens and not at the end of
        // the text, where the search for its close gives up.
        int startLine = line_;
        pos_ += 2;
        while (pos_ + 1 < s_.size() && !(s_[pos_] == '*' && s_[pos_ + 1] == '/')) {
          if (s_[pos_] == '\n') ++line_;
          ++pos_;
        }
        if (pos_ + 1 >= s_.size()) throw ParseError(startLine, "unterminated comment");
        pos_ += 2;
      } else {
        break;
      }
    }
  }

  std::string ReadString() {
    int startLine = line_;
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      // A string must close on the line it opens on. A line break within the text is written as
      // \n.
      if (pos_ >= s_.size() || s_[pos_] == '\n') throw ParseError(startLine, "unterminated string");
      char c = s_[pos_++];
      if (c == '"') {
        // A doubled quote stands for one quote and does not end the string: "a""b" gives a"b, the
        // same as "a\"b".
        if (pos_ < s_.size() && s_[pos_] == '"') {
          out += '"';
          ++pos_;
          continue;
        }
        return out;
      }
      if (c == '\\') {
        if (pos_ >= s_.size()) throw ParseError(startLine, "unterminated string");
        char e = s_[pos_++];
        switch (e) {
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          // Unknown escapes are refused and not passed through, so a backslash that belongs to the
          // text, as in a path, has to be doubled.
          default: throw ParseError(line_, Cat("unknown escape \\", std::string(1, e), " in string"));
        }
        continue;
      }
      if (c == '\r') continue;
      out += c;
    }
  }

  long long ReadNumber(std::string* spelled) {
    size_t start = pos_;
    int base = 10;
    if (s_[pos_] == '0' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X')) {
      base = 16;
      pos_ += 2;
    }
    size_t digitsStart = pos_;
    while (pos_ < s_.size() &&
           (base == 16 ? std::isxdigit(static_cast<unsigned char>(s_[pos_])) != 0 : IsDigit(s_[pos_])))
      ++pos_;
    std::string digits = s_.substr(digitsStart, pos_ - digitsStart);
    // Classic suffixes of C numbers.
    while (pos_ < s_.size() && (s_[pos_] == 'L' || s_[pos_] == 'l' || s_[pos_] == 'U' || s_[pos_] == 'u')) ++pos_;
    // A word character directly after the number is an error, not the start of the next token:
    // 12ab fails as "bad number 12a".
    if (pos_ < s_.size() && IsWordChar(s_[pos_]))
      throw ParseError(line_, Cat("bad number ", s_.substr(start, pos_ - start + 1)));
    *spelled = s_.substr(start, pos_ - start);
    // Has to come before stoull, which throws its own exceptions on an empty string (a bare 0x)
    // and on overflow. Ten digits in either base fit 64 bits, so the limit of 32 bits can be
    // checked afterwards: 4294967296 passes here and is refused below.
    if (digits.empty() || digits.size() > 10) throw ParseError(line_, Cat("bad number ", *spelled));
    unsigned long long v = std::stoull(digits, nullptr, base);
    if (v > 0xFFFFFFFFull) throw ParseError(line_, Cat("bad number ", *spelled));
    return static_cast<long long>(v);
  }

  std::string s_;
  size_t pos_ = 0;
  int line_ = 1;
};

// cur_ is the token not yet consumed. Each Parse method expects it to be the first token of its
// part and leaves it on the first token after that part; a new method must do the same, or its
// caller reads from the wrong place.
class Parser {
 public:
  Parser(const std::string& text, const std::string& baseDir, const std::function<bool(const CString&)>& fileExists)
      : lex_(text), baseDir_(baseDir), fileExists_(fileExists) {
    // Loads the first token, so every method may look at cur_ at once. It can already throw a
    // ParseError, so the Parser has to be constructed inside the try block of ParseScript.
    Advance();
  }

  void Parse(ParsedScript* out) {
    while (cur_.kind != Tok::End) {
      if (IsWord("LANGUAGE")) {
        Advance();
        // Holds for all the resources that follow, until the next such statement. A LANGUAGE
        // inside a dialog or string table changes that one alone.
        language_ = ParseLanguage();
        continue;
      }
      if (IsWord("STRINGTABLE")) {
        Advance();
        ParseStringTable(out);
        continue;
      }
      int line = cur_.line;
      // Whatever is not LANGUAGE or STRINGTABLE must be "id TYPE ...", with the id a number or one
      // of the names of LookUpNumberName; resources with names of their own are refused.
      long long id = ParseSignedNumber("a resource id or statement");
      if (cur_.kind != Tok::Ident) throw ParseError(cur_.line, "resource type expected after id");
      std::string type = Upper(cur_.text);
      Advance();
      if (type == "DIALOG" || type == "DIALOGEX") {
        ParseDialog(static_cast<int>(id), out);
      } else if (type == "ICON" || type == "BITMAP") {
        SkipMemoryOptions();
        if (cur_.kind != Tok::String) throw ParseError(cur_.line, type + " needs a file name");
        std::string file = cur_.text;
        int fileLine = cur_.line;
        Advance();
        std::string path = file;
        // A relative name is taken from baseDir: "a.ico" with baseDir "res" gives "res/a.ico". A
        // name that starts with '/' or ':' is used as written, and so is any name when baseDir is
        // empty.
        if (!file.empty() && file[0] != '/' && file[0] != ':') path = baseDir_.empty() ? file : baseDir_ + "/" + file;
        // The caller's test decides when there is one; the file system is asked only without it.
        // The file is not opened here, just its path is kept.
        const bool exists = fileExists_ ? fileExists_(CString(path)) : std::filesystem::exists(path);
        if (!exists) throw ParseError(fileLine, Cat("file not found: ", file));
        // The order of the tuple is id, language, path; strings use the same order with the text
        // last.
        auto entry = std::make_tuple(static_cast<int>(id), language_, CString(path));
        (type == "ICON" ? out->icons : out->bitmaps).push_back(entry);
      } else {
        throw ParseError(line, Cat("unknown resource type ", type));
      }
    }
  }

 private:
  void Advance() { cur_ = lex_.Next(); }
  bool IsWord(const char* word) const { return cur_.kind == Tok::Ident && EqualNoCase(cur_.text, word); }

  void Expect(Tok kind, const char* what) {
    if (cur_.kind != kind) throw ParseError(cur_.line, Cat(what, " expected"));
    Advance();
  }
  void ExpectComma() { Expect(Tok::Comma, "','"); }

  void SkipMemoryOptions() {
    static const char* options[] = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD", "LOADONCALL"};
    // Goes round until a full pass skips nothing, so the options may come in any order and number,
    // or not at all.
    for (;;) {
      bool skipped = false;
      for (const char* o : options)
        if (IsWord(o)) {
          Advance();
          skipped = true;
        }
      if (!skipped) return;
    }
  }

  long long ParseSignedNumber(const char* what) {
    bool negative = false;
    if (cur_.kind == Tok::Minus) {
      negative = true;
      Advance();
    }
    // A 64-bit type holds the full token range with either sign, so the negation below cannot
    // overflow. Narrower limits are up to the callers. The name lookup in the condition below
    // fills v itself, hence the empty branch.
    long long v = 0;
    if (cur_.kind == Tok::Number) {
      v = cur_.number;
    } else if (cur_.kind == Tok::Ident && LookUpNumberName(cur_.text, &v)) {
    } else {
      throw ParseError(cur_.line, Cat(what, " expected"));
    }
    Advance();
    return negative ? -v : v;
  }

  int ParseInt(const char* what) {
    long long v = ParseSignedNumber(what);
    // Takes what fits 16 bits, signed or unsigned. The value is not wrapped: 65535 stays 65535 and
    // does not become -1.
    if (v < -32768 || v > 65535) throw ParseError(cur_.line, Cat(what, " out of range"));
    return static_cast<int>(v);
  }

  uint16_t ParseLanguage() {
    int line = cur_.line;
    long long primary = ParseSignedNumber("a language number");
    if (cur_.kind == Tok::Comma) {
      Advance();
      long long sub = ParseSignedNumber("a sublanguage number");
      if (primary < 0 || primary > 0x3FF || sub < 0 || sub > 0x3F) throw ParseError(line, "bad language");
      // The primary language fills the low 10 bits and the sublanguage the 6 above, hence the
      // limits: LANG_POLISH, SUBLANG_DEFAULT is (1 << 10) | 0x15 = 0x0415. ChooseLanguage compares
      // the same low 10 bits. The form with one number, below, gives the whole id.
      return static_cast<uint16_t>((sub << 10) | primary);
    }
    if (primary < 0 || primary > 0xFFFF) throw ParseError(line, "bad language");
    return static_cast<uint16_t>(primary);
  }

  // term { '|' term }, term = [NOT] (number | name | '(' expr ')'); NOT
  // clears its bits from what the statement gives by default.
  void ParseStyle(DWORD* style) {
    for (;;) {
      bool negate = false;
      if (IsWord("NOT")) {
        negate = true;
        Advance();
      }
      DWORD v = ParseStyleAtom();
      if (negate)
        *style &= ~v;
      else
        *style |= v;
      if (cur_.kind != Tok::Bar) return;
      Advance();
    }
  }

  DWORD ParseStyleAtom() {
    if (cur_.kind == Tok::LParen) {
      // Parentheses make ParseStyle and this method call each other, so the limit bounds the
      // stack: 16 levels pass, the 17th fails. A throw in between leaves depth_ raised, which does
      // no harm, as it ends the parse.
      if (++depth_ > 16) throw ParseError(cur_.line, "style nested too deeply");
      Advance();
      // A group starts from no bits, so a NOT within parentheses clears only bits set earlier in
      // the same group, not the defaults of the statement.
      DWORD inner = 0;
      ParseStyle(&inner);
      Expect(Tok::RParen, "')'");
      --depth_;
      return inner;
    }
    if (cur_.kind == Tok::Number) {
      DWORD v = static_cast<DWORD>(cur_.number);
      Advance();
      return v;
    }
    if (cur_.kind == Tok::Minus) {
      Advance();
      if (cur_.kind != Tok::Number) throw ParseError(cur_.line, "number expected after '-'");
      // The negative value wraps to the unsigned type: -1 sets all 32 bits.
      DWORD v = static_cast<DWORD>(-cur_.number);
      Advance();
      return v;
    }
    if (cur_.kind == Tok::Ident) {
      DWORD v = 0;
      if (!LookUpStyleName(CString(cur_.text), &v)) throw ParseError(cur_.line, Cat("unknown style ", cur_.text));
      Advance();
      return v;
    }
    throw ParseError(cur_.line, "style expected");
  }

  void ExpectBegin() {
    if (IsWord("BEGIN") || cur_.kind == Tok::LBrace) {
      Advance();
      return;
    }
    throw ParseError(cur_.line, "BEGIN expected");
  }
  bool AtEnd() const { return IsWord("END") || cur_.kind == Tok::RBrace; }

  void ParseStringTable(ParsedScript* out) {
    // A copy, so that a LANGUAGE of this table ends with it and the script's current language
    // stays.
    uint16_t language = language_;
    for (;;) {
      SkipMemoryOptions();
      if (IsWord("LANGUAGE")) {
        Advance();
        language = ParseLanguage();
        continue;
      }
      break;
    }
    ExpectBegin();
    while (!AtEnd()) {
      // Without this check the end of the text would be reported as a missing string id and not as
      // the missing END.
      if (cur_.kind == Tok::End) throw ParseError(cur_.line, "END of STRINGTABLE missing");
      int line = cur_.line;
      long long id = ParseSignedNumber("a string id");
      if (id < 0 || id > 65535) throw ParseError(line, "string id out of range");
      if (cur_.kind == Tok::Comma) Advance();
      if (cur_.kind != Tok::String) throw ParseError(cur_.line, "string expected");
      // The same id may appear once per language, also across separate tables, since the search
      // covers all strings read so far.
      for (auto& s : out->strings)
        if (std::get<0>(s) == id && std::get<1>(s) == language)
          throw ParseError(line, Cat("string ", std::to_string(id), " defined twice"));
      out->strings.emplace_back(static_cast<int>(id), language, CString(cur_.text));
      Advance();
    }
    Advance();
  }

  void ParseDialog(int id, ParsedScript* out) {
    DialogTemplate d;
    d.id = id;
    SkipMemoryOptions();
    int x = ParseInt("x");
    ExpectComma();
    int y = ParseInt("y");
    ExpectComma();
    int cx = ParseInt("width");
    ExpectComma();
    int cy = ParseInt("height");
    if (cur_.kind == Tok::Comma) {  // DIALOGEX help id
      Advance();
      // Read to get past it; neither DIALOG nor DIALOGEX keeps it.
      ParseSignedNumber("a help id");
    }
    d.rect = Rect{x, y, cx, cy};
    // What a dialog without a STYLE statement gets. STYLE replaces all of it, so a NOT there can
    // clear only bits named earlier in the same statement.
    d.style = 0x80000000u | 0x00800000u | 0x00080000u;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    d.language = language_;
    bool captionSeen = false;
    for (;;) {
      if (IsWord("STYLE")) {
        Advance();
        d.style = 0;
        ParseStyle(&d.style);
      } else if (IsWord("EXSTYLE")) {
        Advance();
        // The extended style of a dialog is checked for known names and then dropped; the template
        // does not receive it.
        DWORD ex = 0;
        ParseStyle(&ex);
      } else if (IsWord("CAPTION")) {
        Advance();
        if (cur_.kind != Tok::String) throw ParseError(cur_.line, "caption text expected");
        d.caption = cur_.text;
        captionSeen = true;
        Advance();
      } else if (IsWord("FONT")) {
        Advance();
        d.pointSize = ParseInt("a point size");
        ExpectComma();
        if (cur_.kind != Tok::String) throw ParseError(cur_.line, "font name expected");
        d.fontName = cur_.text;
        Advance();
        // Up to three attributes are read and dropped. FONT 8, "Tahoma", 400, 0, 0x1 keeps just
        // the size and the name.
        for (int extra = 0; extra < 3 && cur_.kind == Tok::Comma; ++extra) {  // weight, italic, charset
          Advance();
          ParseSignedNumber("a font attribute");
        }
      } else if (IsWord("LANGUAGE")) {
        Advance();
        d.language = ParseLanguage();
      } else {
        break;
      }
    }
    // Added after the loop because STYLE starts again from 0: set at CAPTION, the bits would be
    // lost whenever STYLE comes later.
    if (captionSeen) d.style |= WS_CAPTION;
    ExpectBegin();
    while (!AtEnd()) {
      if (cur_.kind == Tok::End) throw ParseError(cur_.line, "END of dialog missing");
      d.controls.push_back(ParseControl());
    }
    Advance();
    // Dialogs are compared once complete, when the final language is known, as a LANGUAGE
    // statement among the options may have changed it.
    for (auto& other : out->dialogs)
      if (other.id == d.id && other.language == d.language)
        throw ParseError(cur_.line, Cat("dialog ", std::to_string(d.id), " defined twice"));
    out->dialogs.push_back(std::move(d));
  }

  CString ParseText(const char* what) {
    if (cur_.kind == Tok::String) {
      CString t(cur_.text);
      Advance();
      return t;
    }
    // A number becomes its decimal text, so ICON 101 leaves "101" in the control's text. Names of
    // ids are not accepted in this place.
    if (cur_.kind == Tok::Number || cur_.kind == Tok::Minus) return CString(std::to_string(ParseSignedNumber(what)));
    throw ParseError(cur_.line, Cat(what, " expected"));
  }

  void ParseRect(ControlTemplate* c, bool sizeOptional = false) {
    int x = ParseInt("x");
    ExpectComma();
    int y = ParseInt("y");
    int cx = 0, cy = 0;
    // For ICON the size may be left out, which gives 0 by 0. A comma after y always announces a
    // width, so a style cannot follow x and y directly.
    if (sizeOptional && cur_.kind != Tok::Comma) {
      c->rect = Rect{x, y, 0, 0};
      return;
    }
    ExpectComma();
    if (sizeOptional && cur_.kind != Tok::Number && cur_.kind != Tok::Minus) {
      // ICON resource, id, x, y, style ... is not a form; sizes come first.
      throw ParseError(cur_.line, "width expected");
    }
    cx = ParseInt("width");
    ExpectComma();
    cy = ParseInt("height");
    c->rect = Rect{x, y, cx, cy};
  }

  // Optional ", style [, exstyle]" of the short forms.
  void ParseOptionalStyles(ControlTemplate* c) {
    if (cur_.kind != Tok::Comma) return;
    Advance();
    // Works on the defaults the control already has. A PUSHBUTTON starts with 0x50010000 (child,
    // visible, tab stop); NOT WS_TABSTOP leaves 0x50000000.
    ParseStyle(&c->style);
    if (cur_.kind != Tok::Comma) return;
    Advance();
    ParseStyle(&c->exStyle);
  }

  ControlTemplate ParseControl() {
    if (cur_.kind != Tok::Ident) throw ParseError(cur_.line, "control statement expected");
    std::string kw = Upper(cur_.text);
    int line = cur_.line;
    Advance();
    ControlTemplate c;
    // Every control starts as a visible child; the form adds its defaults and the script then adds
    // bits or clears them with NOT.
    c.style = WS_CHILD | WS_VISIBLE;
    struct Short {
      const char* kw;
      const char* cls;
      DWORD style;
    };
    // The keyword fixes the class and the default style. Radio buttons get no WS_TABSTOP by
    // default, unlike the push buttons and check boxes, so a script has to name it where it is
    // wanted.
    static const Short shorts[] = {
        {"LTEXT", "STATIC", SS_LEFT | WS_GROUP},
        {"CTEXT", "STATIC", SS_CENTER | WS_GROUP},
        {"RTEXT", "STATIC", SS_RIGHT | WS_GROUP},
        {"GROUPBOX", "BUTTON", BS_GROUPBOX},
        {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP},
        {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP},
        {"AUTORADIOBUTTON", "BUTTON", BS_AUTORADIOBUTTON},
        {"RADIOBUTTON", "BUTTON", BS_RADIOBUTTON},
        {"CHECKBOX", "BUTTON", BS_CHECKBOX | WS_TABSTOP},
        {"AUTOCHECKBOX", "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP},
        {"STATE3", "BUTTON", BS_3STATE | WS_TABSTOP},
        {"AUTO3STATE", "BUTTON", BS_AUTO3STATE | WS_TABSTOP},
    };
    for (const Short& s : shorts) {
      if (kw != s.kw) continue;
      c.className = s.cls;
      c.style |= s.style;
      c.text = ParseText("control text");
      ExpectComma();
      c.id = ParseInt("control id");
      ExpectComma();
      ParseRect(&c);
      ParseOptionalStyles(&c);
      return c;
    }
    // The one form without a text: the id comes first.
    if (kw == "EDITTEXT") {
      c.className = "EDIT";
      c.style |= WS_BORDER | WS_TABSTOP;
      c.id = ParseInt("control id");
      ExpectComma();
      ParseRect(&c);
      ParseOptionalStyles(&c);
      return c;
    }
    if (kw == "ICON") {
      c.className = "STATIC";
      c.style |= SS_ICON;
      c.text = ParseText("icon resource id");
      ExpectComma();
      c.id = ParseInt("control id");
      ExpectComma();
      ParseRect(&c, true);
      ParseOptionalStyles(&c);
      return c;
    }
    // The general form names its class and puts the style before the rectangle, where the short
    // forms have it after. Here the style is required, and just the extended style may be left
    // out.
    if (kw == "CONTROL") {
      c.text = ParseText("control text");
      ExpectComma();
      c.id = ParseInt("control id");
      ExpectComma();
      std::string cls;
      if (cur_.kind == Tok::String || cur_.kind == Tok::Ident) {
        cls = cur_.text;
        Advance();
      } else {
        throw ParseError(cur_.line, "control class expected");
      }
      c.className = NormalClassName(cls);
      if (c.className.IsEmpty()) throw ParseError(line, Cat("unknown control class ", cls));
      ExpectComma();
      ParseStyle(&c.style);
      ExpectComma();
      ParseRect(&c);
      if (cur_.kind == Tok::Comma) {
        Advance();
        ParseStyle(&c.exStyle);
      }
      return c;
    }
    throw ParseError(line, Cat("unknown control statement ", kw));
  }

  // Returns the spelling of the table whatever the case in the script ("button" gives "BUTTON"),
  // so that later code can compare class names exactly. An empty result means the class is not
  // supported.
  static CString NormalClassName(const std::string& cls) {
    static const char* known[] = {"STATIC", "BUTTON", "EDIT", "SysListView32", "SysIPAddress32", "msctls_progress32"};
    for (const char* k : known)
      if (EqualNoCase(cls, k)) return CString(k);
    return {};
  }

  Lexer lex_;
  std::string baseDir_;
  std::function<bool(const CString&)> fileExists_;
  Token cur_;
  // Resources ahead of the first LANGUAGE statement belong to the default language, the first row
  // of the table of languages.
  uint16_t language_ = DefaultLanguage().id;
  int depth_ = 0;
};

}  // namespace

// The lookup ParseStyleAtom uses, also open to code outside this namespace block. *value is
// written only when the name is found.
bool LookUpStyleName(const CString& name, DWORD* value) {
  auto it = StyleNames().find(name.str());
  if (it == StyleNames().end()) return false;
  *value = it->second;
  return true;
}

bool ParseScript(const CString& text, const CString& fileName, const CString& baseDir, ParsedScript* out,
                 CString* error, const std::function<bool(const CString& path)>& fileExists) {
  // The parser fills this local result, so after a failure *out still holds what it had before,
  // and no half-read script gets out.
  ParsedScript parsed;
  try {
    Parser p(text.str(), baseDir.str(), fileExists);
    p.Parse(&parsed);
  } catch (const ParseError& e) {
    // Gives "file:line: what went wrong". The error pointer may be null when the caller needs no
    // text.
    if (error) *error = Cat(fileName.str(), ":", std::to_string(e.line), ": ", e.what);
    return false;
  }
  *out = std::move(parsed);
  return true;
}

}  // namespace ui::detail
