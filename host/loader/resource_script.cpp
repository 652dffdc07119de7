// Two stages, as windres has them: the preprocessor turns each file into
// lines of windres tokens (macros expanded, inactive lines dropped, includes
// followed), and the statement reader takes the bitmaps from the tokens and
// passes over every other resource. Keywords are upper case, as windres
// takes them: to windres `bitmap` in lower case names a resource type of its
// own, which holds the file whole and is no bitmap, so the workbench says so.
#include "resource_script.h"

#include <cctype>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <vector>

#include "files/input_file.h"
#include "gauge_module.h"

namespace kestrin {

namespace {

// Limits on recursion and growth. A script that includes itself, or whose macros multiply, ends in
// a message naming the file and line and not in an exhausted stack or memory.
constexpr int kMaxIncludeDepth = 16;
constexpr std::size_t kMaxExpandedLine = 64 * 1024;
constexpr int kMaxExpansionDepth = 64;
constexpr int kMaxExpressionDepth = 256;

// Each token carries its own place, because the tokens of the script and of its includes end up in
// one list, and the statement reader reports faults long after the lines are gone.
struct Token {
  enum Kind { number, word, string, punct } kind;
  std::string text; // a string's value after its escapes; a word or punctuation as written
  std::uint64_t value = 0;
  bool wide = false;
  std::string where; // "script.rc:12"
};

// Does not return, which lets functions such as unary end in a call to it without a return value.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw LoadError(where + ": " + what); }

bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// A bare word goes on through the characters of a file name, as windres reads `sub/face-1.bmp`.
bool word_char(char c) { return ident_char(c) || c == '.' || c == '/' || c == '\\' || c == '-' || c == ':' || c == '$'; }

// A quoted string from at (its opening quote), C escapes and "" read; returns the end.
std::size_t read_string(const std::string& s, std::size_t at, std::string& out, const std::string& where) {
  // Appends to out and returns the index just past the closing quote. A doubled quote is one quote
  // character and does not end the string: \"a\"\"b\" gives a\"b.
  for (std::size_t i = at + 1;; ++i) {
    if (i >= s.size()) fail(where, "a string has no closing quote");
    const char c = s[i];
    if (c == '"') {
      if (i + 1 < s.size() && s[i + 1] == '"') {
        out += '"', ++i;
        continue;
      }
      return i + 1;
    }
    // A backslash that ends the text has nothing to escape. It is kept, and the next turn of the
    // loop reports the missing quote.
    if (c != '\\' || i + 1 >= s.size()) {
      out += c;
      continue;
    }
    const char e = s[++i];
    switch (e) {
    case 'n': out += '\n'; break;
    case 't': out += '\t'; break;
    case 'r': out += '\r'; break;
    case 'a': out += '\a'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'v': out += '\v'; break;
    case '\\':
    case '"':
    case '\'':
    case '?': out += e; break;
    case 'x': {
      unsigned v = 0;
      // Takes as many hex digits as follow, and the cast keeps the low byte: \x141 gives 0x41, the
      // letter A.
      while (i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])))
        v = v * 16 + static_cast<unsigned>(std::stoi(std::string(1, s[++i]), nullptr, 16));
      out += static_cast<char>(v);
      break;
    }
    default:
      if (e >= '0' && e <= '7') {
        unsigned v = static_cast<unsigned>(e - '0');
        // At most two digits more, three in all: \101 gives 1, then 8, then 65, the letter A. A
        // fourth digit is ordinary text.
        for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k) v = v * 8 + (s[++i] - '0');
        out += static_cast<char>(v);
      } else {
        out += '\\', out += e; // kept as written, as windres keeps it
      }
    }
  }
}

// A number as C spells it: 256, 0x100, 0400, with L and U suffixes.
std::size_t read_number(const std::string& s, std::size_t at, std::uint64_t& value, const std::string& where) {
  // Reads from at, which must be a digit, and returns the index after the number and its suffixes.
  // The leading 0 of an octal number is left to be read as a digit, so a plain 0 works too; 0400
  // goes 0, 4, 32, 256.
  std::size_t i = at;
  int base = 10;
  if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X'))
    base = 16, i += 2;
  else if (s[i] == '0')
    base = 8;
  value = 0;
  const std::size_t digits = i;
  for (; i < s.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    // Letters past f and other characters become 99, above every base, so one comparison ends the
    // number both at a foreign character and at a digit too large for the base.
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
    if (d >= base) break;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  // After 0x there must be at least one digit; without this test a bare 0x would pass as zero.
  if (base == 16 && i == digits) fail(where, "'" + s.substr(at, i - at) + "' is not a number");
  while (i < s.size() && (s[i] == 'l' || s[i] == 'L' || s[i] == 'u' || s[i] == 'U')) ++i;
  // A number may not run straight into a name or another digit: 12ab fails, and so does 08, where
  // the 8 is no octal digit.
  if (i < s.size() && ident_char(s[i])) fail(where, "'" + s.substr(at, i - at + 1) + "...' is not a number");
  return i;
}

// Splits one expanded line. Whitespace only separates, and a string cannot run on to the next
// line, but a statement can, since the caller joins the tokens of all lines.
std::vector<Token> tokenize(const std::string& s, const std::string& where) {
  static const std::set<std::string> pairs = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
  std::vector<Token> out;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token t{Token::punct, "", 0, false, where};
    // Tested before names, or the L of a wide string would be taken for the start of a word.
    if (c == '"' || (c == 'L' && i + 1 < s.size() && s[i + 1] == '"')) {
      t.kind = Token::string;
      t.wide = c == 'L';
      i = read_string(s, i + (t.wide ? 1 : 0), t.text, where);
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      t.kind = Token::number;
      const std::size_t end = read_number(s, i, t.value, where);
      t.text = s.substr(i, end - i);
      i = end;
    } else if (ident_start(c)) {
      t.kind = Token::word;
      const std::size_t start = i;
      while (i < s.size() && word_char(s[i])) ++i;
      t.text = s.substr(start, i - start);
    } else {
      // The two-character operators are tried first, so that << is one token and not two. Any
      // other character stands as punctuation by itself, and whoever reads it decides whether it
      // belongs there.
      t.text = s.substr(i, i + 1 < s.size() && pairs.count(s.substr(i, 2)) ? 2 : 1);
      i += t.text.size();
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Integer expressions: a resource id (255+1, (0x100 | 1)) and the condition of #if.
class Expression {
public:
  // Keeps references to the tokens, the position and the place, so all three must outlive it. The
  // position is the caller's own: after parse it stands at the first token that is no part of the
  // expression, as BITMAP is in 255+1 BITMAP.
  Expression(const std::vector<Token>& tokens, std::size_t& at, const std::string& where, bool names_are_zero)
      : t_(tokens), at_(at), where_(where), names_are_zero_(names_are_zero) {}
  std::int64_t parse() { return binary(0); }

private:
  const std::vector<Token>& t_;
  std::size_t& at_;
  const std::string& where_;
  bool names_are_zero_; // in #if, as in C, a name left after expansion is 0
  int depth_ = 0;       // operators and brackets nested: bounded, as the stack is

  // Counts a level for as long as it is in scope. A bracket costs two levels, one in unary and one
  // in binary, so the bound is reached at about half as many brackets.
  struct Deeper {
    Expression& e;
    explicit Deeper(Expression& x) : e(x) {
      if (++e.depth_ > kMaxExpressionDepth)
        fail(e.where_, "an expression nests deeper than " + std::to_string(kMaxExpressionDepth));
    }
    ~Deeper() { --e.depth_; }
  };

  bool is(const char* p) const { return at_ < t_.size() && t_[at_].kind == Token::punct && t_[at_].text == p; }

  static int precedence(const std::string& op) {
    static const std::pair<const char*, int> table[] = {{"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4},  {"&", 5},  {"==", 6},
                                                        {"!=", 6}, {"<", 7},  {">", 7}, {"<=", 7}, {">=", 7}, {"<<", 8},
                                                        {">>", 8}, {"+", 9},  {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10}};
    for (const auto& [name, level] : table)
      if (op == name) return level;
    // Below every floor in use, so a closing bracket or a comma ends the expression and is left
    // for the caller.
    return -1;
  }

  // Reads an operand and then every operator that binds tighter than floor. Equal levels stop the
  // inner call, which groups them from the left: in 10-3-2 the call for the right side has floor
  // 9, reads 3 and stops at the second minus, so left becomes 7 and then 5.
  std::int64_t binary(int floor) {
    const Deeper deeper(*this);
    std::int64_t left = unary();
    while (at_ < t_.size() && t_[at_].kind == Token::punct) {
      const std::string op = t_[at_].text;
      const int level = precedence(op);
      if (level <= floor) break;
      ++at_;
      const std::int64_t right = binary(level);
      left = apply(op, left, right);
    }
    return left;
  }

  std::int64_t apply(const std::string& op, std::int64_t a, std::int64_t b) const {
    // Sums, products and shifts are done unsigned, where overflow wraps; in signed arithmetic it
    // would be undefined.
    const auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
    if ((op == "/" || op == "%") && b == 0) fail(where_, "division by zero in an expression");
    if (op == "+") return static_cast<std::int64_t>(ua + ub);
    if (op == "-") return static_cast<std::int64_t>(ua - ub);
    if (op == "*") return static_cast<std::int64_t>(ua * ub);
    // The smallest value divided by -1 does not fit in 64 bits and would trap on some processors,
    // so its wrapped result is given directly. The remainder below has the same case.
    if (op == "/") return (a == INT64_MIN && b == -1) ? a : a / b;
    if (op == "%") return (a == INT64_MIN && b == -1) ? 0 : a % b;
    // Shifting by 64 or more is undefined, so just the low six bits of the count are used: 1 << 65
    // shifts by 1 and gives 2.
    if (op == "<<") return static_cast<std::int64_t>(ua << (ub & 63));
    if (op == ">>") return static_cast<std::int64_t>(ua >> (ub & 63));
    if (op == "|") return a | b;
    if (op == "&") return a & b;
    if (op == "^") return a ^ b;
    if (op == "&&") return a && b;
    if (op == "||") return a || b;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    return a >= b;
  }

  // Reads one operand: a number, a name where names count as zero, a bracketed expression, or a
  // sign before another operand. Signs bind tighter than the binary operators because the
  // recursion is to unary: -1+3 is 2.
  std::int64_t unary() {
    const Deeper deeper(*this);
    if (at_ >= t_.size()) fail(where_, "an expression ends too soon");
    const Token& t = t_[at_];
    if (t.kind == Token::number) return static_cast<std::int64_t>(t_[at_++].value);
    // Where names do not count as zero, as in a resource id, a word falls through to the failure
    // at the end.
    if (t.kind == Token::word && names_are_zero_) return ++at_, 0;
    if (is("(")) {
      ++at_;
      const std::int64_t v = binary(0);
      if (!is(")")) fail(where_, "an expression has no closing ')'");
      ++at_;
      return v;
    }
    for (const char* op : {"-", "+", "~", "!"})
      if (is(op)) {
        ++at_;
        const std::int64_t v = unary();
        const auto u = static_cast<std::uint64_t>(v);
        // Negation is done unsigned, so the smallest value gives itself back without overflowing.
        return *op == '-' ? static_cast<std::int64_t>(0 - u) : *op == '~' ? ~v : *op == '!' ? !v : v;
      }
    fail(where_, "unexpected '" + t.text + "' in an expression");
  }
};

// A macro with arguments is remembered but not expanded. A header may define one freely; the
// script fails only where it uses it.
struct Macro {
  std::string body;
  bool function_like = false;
};

// The preprocessor: every file's lines, as windres tokens.
class Preprocessor {
public:
  // Holds a reference to the reader, which must outlive this object. The names predefined here let
  // a script's conditions see that it is read as a resource script and for Windows.
  Preprocessor(const IncludeReader& read) : read_(read) {
    for (const char* name : {"RC_INVOKED", "_WIN32", "WIN32"}) macros_[name] = {"1", false};
  }

  std::vector<Token> tokens;

  // Handles one file and calls itself, through include, for each header. Tokens of a header land
  // where its #include stands, and macros it defines stay defined afterwards. The open conditions
  // are local, so each #if must close in the file that opened it.
  void file(const std::string& text, const std::filesystem::path& path, int depth) {
    if (depth > kMaxIncludeDepth)
      fail(path.string() + ":1", "includes nest deeper than " + std::to_string(kMaxIncludeDepth));
    struct Branch {
      bool active, taken, outer_active, seen_else;
      std::string where;
    };
    // The nested #if lines still open, innermost last. taken records that some branch of the group
    // has been chosen, and outer_active that the lines around the group count at all.
    std::vector<Branch> branches;
    const auto active = [&] { return branches.empty() || branches.back().active; };
    const std::vector<std::pair<std::string, int>> lines = logical_lines(text, path);
    for (const auto& [line, number] : lines) {
      const std::string where = path.string() + ":" + std::to_string(number);
      std::size_t at = line.find_first_not_of(" \t\r\f\v");
      if (at == std::string::npos) continue;
      if (line[at] != '#') {
        // Skipped before expansion and tokenizing, so text in a branch not taken may hold what the
        // reader would refuse.
        if (!active()) continue;
        for (Token& t : tokenize(expand(line, where), where)) tokens.push_back(std::move(t));
        continue;
      }
      at = line.find_first_not_of(" \t", at + 1);
      std::string directive, rest;
      if (at != std::string::npos) {
        std::size_t end = at;
        while (end < line.size() && ident_char(line[end])) ++end;
        directive = line.substr(at, end - at);
        rest = line.substr(end);
      }
      if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
        // Inside an inactive branch the condition is not read, but the group is still pushed so
        // that its #endif finds a partner.
        const bool outer = active();
        const bool on = outer && (directive == "if" ? condition(rest, where)
                                                    : (macros_.count(name_in(rest, where)) > 0) == (directive == "ifdef"));
        branches.push_back({on, on, outer, false, where});
      } else if (directive == "elif" || directive == "else") {
        if (branches.empty() || branches.back().seen_else) fail(where, "#" + directive + " without #if");
        Branch& b = branches.back();
        // The order of tests keeps the condition unread once a branch is taken. With #if 0, #elif
        // 1, #elif 1, the first #elif turns on and sets taken, so the second stays off whatever it
        // says.
        const bool on = b.outer_active && !b.taken && (directive == "else" || condition(rest, where));
        b.active = on;
        b.taken = b.taken || on;
        b.seen_else = directive == "else";
      } else if (directive == "endif") {
        if (branches.empty()) fail(where, "#endif without #if");
        branches.pop_back();
      } else if (!active()) {
        continue; // any other line of a branch not taken is passed over, unread
      } else if (directive == "define") {
        define(rest, where);
      } else if (directive == "undef") {
        macros_.erase(name_in(rest, where));
      } else if (directive == "include") {
        include(rest, path, depth, where);
      } else if (directive == "error") {
        fail(where, "#error" + rest);
      } else if (directive == "pragma" || directive == "line" || directive == "warning" || directive.empty()) {
        continue;
      } else {
        fail(where, "unknown directive #" + directive);
      }
    }
    // Names the innermost open #if, at the line where it stands.
    if (!branches.empty()) fail(branches.back().where, "this #if has no #endif");
  }

private:
  // Asked for the text of a quoted include; no text means that the header is passed over.
  const IncludeReader& read_;
  // One table for the script and its headers, changed in the order their lines are read, so a name
  // counts from its #define on.
  std::map<std::string, Macro> macros_;

  // Lines spliced at a backslash and with their comments gone, each with the number of its first line.
  static std::vector<std::pair<std::string, int>> logical_lines(const std::string& text, const std::filesystem::path& path) {
    std::vector<std::pair<std::string, int>> out;
    std::string line;
    int number = 1, first = 1;
    bool in_comment = false, in_string = false;
    int comment_line = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      // Joined before comments and strings are looked at, so either may go on over the join. Both
      // kinds of line ending are taken.
      if (c == '\\' && i + 1 < text.size() &&
          (text[i + 1] == '\n' || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n'))) {
        i += text[i + 1] == '\r' ? 2 : 1;
        ++number;
        continue;
      }
      if (c == '\n') {
        ++number;
        // A line end inside a comment does not end the logical line, so text after the comment
        // joins what stood before it, under the first line's number.
        if (in_comment) continue;
        in_string = false; // a string ends at the line's end, where the reader finds it open
        out.emplace_back(std::move(line), first);
        line.clear();
        first = number;
        continue;
      }
      if (in_comment) {
        // The comment leaves a space behind, or the words on its two sides would run together as
        // one.
        if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') in_comment = false, ++i, line += ' ';
        continue;
      }
      if (in_string) {
        if (c == '"') in_string = false;
        line += c;
        continue;
      }
      if (c == '"')
        in_string = true;
      else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
        while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        // The scan stops before the line end, which the next turn handles as usual.
        continue;
      } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
        in_comment = true, comment_line = number, ++i;
        continue;
      }
      line += c;
    }
    if (in_comment) fail(path.string() + ":" + std::to_string(comment_line), "a comment has no end");
    // The last line may come without a line end.
    if (!line.empty()) out.emplace_back(std::move(line), first);
    return out;
  }

  // Gives the first name in rest and ignores what follows it; a missing name is an error and not
  // an empty string.
  static std::string name_in(const std::string& rest, const std::string& where) {
    std::size_t at = rest.find_first_not_of(" \t");
    if (at == std::string::npos || !ident_start(rest[at])) fail(where, "expected a name");
    std::size_t end = at;
    while (end < rest.size() && ident_char(rest[end])) ++end;
    return rest.substr(at, end - at);
  }

  void define(const std::string& rest, const std::string& where) {
    const std::string name = name_in(rest, where);
    const std::size_t after = rest.find(name) + name.size();
    Macro m;
    // Only a bracket right after the name makes a macro with arguments: A(x) does, while A (1) has
    // the body (1).
    m.function_like = after < rest.size() && rest[after] == '(';
    const std::size_t body = rest.find_first_not_of(" \t", m.function_like ? rest.find(')', after) + 1 : after);
    // When the argument list has no closing bracket, the search above starts again from the
    // beginning of the line, so its result is discarded here and the body stays empty.
    if (body != std::string::npos && !(m.function_like && rest.find(')', after) == std::string::npos))
      m.body = rest.substr(body);
    while (!m.body.empty() && std::isspace(static_cast<unsigned char>(m.body.back()))) m.body.pop_back();
    // A later definition of the same name replaces the earlier one without complaint.
    macros_[name] = m;
  }

  // Names replaced by their definitions, outside strings, each within its own expansion once.
  std::string expand(const std::string& s, const std::string& where, std::set<std::string> open = {}, int depth = 0) const {
    // The depth bound is for long chains of different macros; a macro that comes back to itself is
    // already stopped by open. With A defined as B and B as A, expanding A goes to B, then to A,
    // which is open and stays as the word A.
    if (depth > kMaxExpansionDepth) fail(where, "macros expand deeper than " + std::to_string(kMaxExpansionDepth));
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
      const char c = s[i];
      // A string is copied whole, with an escaped character stepped over in pairs, so that a quote
      // after a backslash does not end it early.
      if (c == '"') {
        std::size_t end = i + 1;
        while (end < s.size() && s[end] != '"') end += s[end] == '\\' ? 2 : 1;
        end = std::min(end + 1, s.size());
        out.append(s, i, end - i);
        i = end;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        // Letters that belong to a number are taken with it; otherwise the x10 of 0x10 would be
        // looked up as a macro.
        const std::size_t start = i;
        while (i < s.size() && (ident_char(s[i]) || s[i] == '.')) ++i;
        out.append(s, start, i - start);
      } else if (ident_start(c)) {
        const std::size_t start = i;
        while (i < s.size() && ident_char(s[i])) ++i;
        const std::string name = s.substr(start, i - start);
        auto m = macros_.find(name);
        if (m == macros_.end() || open.count(name))
          out += name;
        else if (m->second.function_like)
          fail(where, "'" + name + "' is a macro with arguments, which the workbench does not expand");
        else {
          std::set<std::string> inner = open;
          inner.insert(name);
          // The spaces keep the expansion from joining its neighbours: a macro whose body is <
          // written right after another < stays two tokens and does not become a shift.
          out += ' ' + expand(m->second.body, where, inner, depth + 1) + ' ';
        }
      } else {
        out += c, ++i;
      }
      // Tested as the text grows and at each level, because a few macros that each name the next
      // one twice double the line at every step.
      if (out.size() > kMaxExpandedLine)
        fail(where, "a line expands past " + std::to_string(kMaxExpandedLine) + " characters");
    }
    return out;
  }

  bool condition(const std::string& rest, const std::string& where) const {
    // defined NAME and defined(NAME) first, then the macros, then the arithmetic.
    std::string s;
    // These must go first: expansion would turn defined(WIN32) into defined( 1 ), and the name to
    // ask about would be lost. The characters on both sides are tested so that a longer name such
    // as is_defined is left alone.
    for (std::size_t i = 0; i < rest.size();) {
      if (rest.compare(i, 7, "defined") == 0 && (i == 0 || !ident_char(rest[i - 1])) &&
          (i + 7 >= rest.size() || !ident_char(rest[i + 7]))) {
        std::size_t at = rest.find_first_not_of(" \t", i + 7);
        const bool paren = at != std::string::npos && rest[at] == '(';
        const std::string name = name_in(rest.substr(paren ? at + 1 : i + 7), where);
        at = rest.find(name, i + 7) + name.size();
        if (paren) {
          at = rest.find(')', at);
          if (at == std::string::npos) fail(where, "defined( has no closing ')'");
          ++at;
        }
        s += macros_.count(name) ? " 1 " : " 0 ";
        i = at;
      } else
        s += rest[i++];
    }
    const std::vector<Token> t = tokenize(expand(s, where), where);
    std::size_t at = 0;
    const std::int64_t v = Expression(t, at, where, true).parse();
    // The whole line must be used up, so 1 2 is an error and not simply true.
    if (at != t.size()) fail(where, "unexpected '" + t[at].text + "' in the condition");
    return v != 0;
  }

  void include(const std::string& rest, const std::filesystem::path& from, int depth, const std::string& where) {
    const std::size_t at = rest.find_first_not_of(" \t");
    if (at == std::string::npos || (rest[at] != '"' && rest[at] != '<')) fail(where, "#include needs \"file\" or <file>");
    const std::size_t end = rest.find(rest[at] == '"' ? '"' : '>', at + 1);
    if (end == std::string::npos) fail(where, "#include's file name has no end");
    if (rest[at] == '<') return; // a system header (windows.h, winres.h, ...): the workbench needs none
    // The name is taken as written, with no macros expanded and no escapes read, so a backslash
    // stays a path separator.
    std::string name = rest.substr(at + 1, end - at - 1);
    for (char& c : name)
      if (c == '\\') c = '/';
    // Relative to the file that holds the #include, so a header in a subfolder finds the headers
    // beside it.
    const std::filesystem::path header = from.parent_path() / name;
    const std::optional<std::string> text = read_(header);
    // Names such a header would have defined stay undefined. That is why some values later on are
    // read with unknown names as 0.
    if (!text) return; // not beside the script: a system header
    file(*text, header, depth + 1);
  }
};

// The comparison is exact in case, and a quoted string does not match, so \"BEGIN\" in quotes
// opens no block.
bool is_word(const Token& t, const char* w) { return t.kind == Token::word && t.text == w; }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
bool opens_block(const Token& t) { return is_word(t, "BEGIN") || (t.kind == Token::punct && t.text == "{"); }
bool closes_block(const Token& t) { return is_word(t, "END") || (t.kind == Token::punct && t.text == "}"); }

bool memory_option(const Token& t) {
  for (const char* o : {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD", "LOADONCALL"})
    if (is_word(t, o)) return true;
  return false;
}

// Resource types whose data is always a block after some statements of their own.
bool block_type(const Token& t) {
  for (const char* type : {"DIALOG", "DIALOGEX", "MENU", "MENUEX", "ACCELERATORS", "VERSIONINFO", "TOOLBAR", "DLGINIT"})
    if (is_word(t, type)) return true;
  return false;
}

class Statements {
public:
  Statements(const std::vector<Token>& tokens, const std::filesystem::path& script) : t_(tokens), script_(script) {}

  // Goes statement by statement and must use up the whole of each, wanted or not, because the next
  // turn takes whatever token follows as the start of a new one. Returns the bitmap files by id,
  // named as the script names them and not joined to its folder.
  std::map<int, std::filesystem::path> read() {
    std::map<int, std::filesystem::path> bitmaps;
    while (at_ < t_.size()) {
      const Token& first = t_[at_];
      if (optional_statement()) continue; // LANGUAGE for what follows
      if (is_word(first, "STRINGTABLE")) {
        ++at_;
        skip_to_block(first);
        continue;
      }
      // A resource: its name, its type, then its data.
      std::optional<std::int64_t> id;
      if (first.kind == Token::string || first.kind == Token::word)
        ++at_; // a named resource
      else
        id = number();
      // Taken after the id expression has stopped by itself at the first token that is no
      // operator.
      const Token& type = next("a resource type");
      if (type.kind == Token::word && type.text != "BITMAP" && upper(type.text) == "BITMAP")
        fail(type.where, "'" + type.text +
                             "' is not the keyword BITMAP to windres, which keeps the file whole as a resource of a "
                             "type named BITMAP, where no gauge finds a bitmap; write BITMAP");
      if (is_word(type, "BITMAP")) {
        while (at_ < t_.size() && memory_option(t_[at_])) ++at_;
        std::filesystem::path file = file_name(type);
        // Left only after its file name has been read, so that the next statement starts in the
        // right place.
        if (!id) continue; // a named bitmap: not found by number, on Windows either
        // Tested at the full width of the expression, before the cast to int: 65535+1 is refused
        // and not cut down to 0.
        if (*id < 0 || *id > 0xFFFF)
          fail(first.where, "bitmap id " + std::to_string(*id) + " is not a resource id (0 to 65535)");
        // If an id occurs twice, the later bitmap replaces the earlier.
        bitmaps[static_cast<int>(*id)] = std::move(file);
      } else if (block_type(type)) {
        skip_to_block(type);
      } else {
        // An icon, a font, data of any type: options and statements, then a file or a block.
        in_resource_ = true;
        while (at_ < t_.size()) {
          if (memory_option(t_[at_]))
            ++at_;
          else if (!optional_statement())
            break;
        }
        // Cleared so that VERSION or CHARACTERISTICS at the top level is read as the name of a
        // resource and not as an option.
        in_resource_ = false;
        if (at_ < t_.size() && opens_block(t_[at_]))
          skip_block();
        else
          file_name(type);
      }
    }
    return bitmaps;
  }

private:
  const std::vector<Token>& t_;
  const std::filesystem::path& script_;
  std::size_t at_ = 0;

  std::string end_where() const { return t_.empty() ? script_.string() + ":1" : t_.back().where; }

  const Token& next(const std::string& what) {
    if (at_ >= t_.size()) fail(end_where(), "the script ends where " + what + " was expected");
    return t_[at_++];
  }

  void expect(const char* p) {
    const Token& t = next(std::string("'") + p + "'");
    if (t.kind != Token::punct || t.text != p) fail(t.where, std::string("expected '") + p + "', not '" + t.text + "'");
  }

  std::int64_t number() {
    if (at_ >= t_.size()) fail(end_where(), "the script ends where a number was expected");
    // Names do not count as zero here, so an id with an undefined name inside it is an error and
    // does not quietly become another id.
    return Expression(t_, at_, t_[at_].where, false).parse();
  }

  // A value the workbench has no use for; its names may come from a system header it skipped (LANG_ENGLISH).
  void value_passed_over() {
    if (at_ >= t_.size()) fail(end_where(), "the script ends where a number was expected");
    Expression(t_, at_, t_[at_].where, true).parse();
  }

  // LANGUAGE (at the top, or before a resource's data), VERSION and CHARACTERISTICS.
  bool optional_statement() {
    const Token& t = t_[at_];
    if (is_word(t, "LANGUAGE")) {
      ++at_;
      value_passed_over();
      expect(",");
      value_passed_over();
      return true;
    }
    if (in_resource_ && (is_word(t, "VERSION") || is_word(t, "CHARACTERISTICS"))) {
      ++at_;
      value_passed_over();
      return true;
    }
    return false;
  }
  bool in_resource_ = false;

  // Reads one file name, bare or quoted, and moves past it. Resources that are not wanted call it
  // too, just to get past theirs. A wide string is refused.
  std::filesystem::path file_name(const Token& type) {
    if (at_ >= t_.size()) fail(type.where, "expected the file name after " + type.text);
    const Token& t = t_[at_];
    std::string name;
    if (t.kind == Token::word)
      name = t_[at_++].text;
    else if (t.kind == Token::string && !t.wide)
      while (at_ < t_.size() && t_[at_].kind == Token::string && !t_[at_].wide) name += t_[at_++].text; // "a" "b" is "ab"
    else
      fail(t.where, "expected the file name after " + type.text + ", not '" + t.text + "'");
    if (name.empty()) fail(t.where, "the file name after " + type.text + " is empty");
    for (char& c : name)
      if (c == '\\') c = '/';
    return name;
  }

  // Passes over everything up to the block, so the options and captions of a dialog need not be
  // understood. The owner is used for the message, since its line is more help than the end of the
  // script.
  void skip_to_block(const Token& owner) {
    while (at_ < t_.size() && !opens_block(t_[at_])) ++at_;
    if (at_ >= t_.size()) fail(owner.where, owner.text + " has no BEGIN");
    skip_block();
  }

  void skip_block() {
    const Token& begin = t_[at_++];
    // Counts nested blocks, as in a menu with submenus. The step after the closing token still
    // runs, which leaves the position just past the block.
    for (int depth = 1; depth > 0; ++at_) {
      if (at_ >= t_.size()) fail(begin.where, "this " + begin.text + " has no END");
      if (opens_block(t_[at_]))
        ++depth;
      else if (closes_block(t_[at_]))
        --depth;
    }
  }
};

std::optional<std::string> read_beside(const std::filesystem::path& file) {
  std::error_code ec;
  // No such file is an ordinary answer, which include takes to mean a system header. A file that
  // is there but cannot be read goes on below and becomes a LoadError.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  try {
    return read_input_file(file, kResourceScript);
  } catch (const std::runtime_error& e) {
    throw LoadError(e.what());
  }
}

} // namespace

std::map<int, std::filesystem::path> read_resource_script(const std::filesystem::path& script) {
  std::string text;
  try {
    text = read_input_file(script, kResourceScript);
  } catch (const std::runtime_error& e) {
    throw LoadError(e.what());
  }
  return parse_resource_script(text, script);
}

std::map<int, std::filesystem::path> parse_resource_script(const std::string& text, const std::filesystem::path& script,
                                                           const IncludeReader& read_include) {
  // Kept in a local because the preprocessor holds only a reference to it. An empty read_include
  // means that headers come from the disk.
  const IncludeReader read = read_include ? read_include : IncludeReader(read_beside);
  Preprocessor pre(read);
  // The two stages run one after the other: the whole script and its headers are tokens before the
  // first statement is read, so a preprocessing fault is reported ahead of a statement fault on an
  // earlier line.
  pre.file(text, script, 0);
  return Statements(pre.tokens, script).read();
}

} // namespace kestrin
