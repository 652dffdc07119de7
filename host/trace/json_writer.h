// A streaming JSON writer: values go straight into one text buffer, with the
// commas and quotes JSON needs, and no document is built on the way. The
// trace writes its lines one after another into one buffer it keeps, and
// hands the buffer to the stream now and then.
//
// Text from outside (a panel's gauge ids, a command line) is UTF-8 and passes
// through; a byte that starts no valid UTF-8 sequence is written as \u00XX,
// so every line stays valid JSON. A gauge's own text is the host's ANSI code
// page (files/ansi_text.h): every byte above 0x7F is written as the \uXXXX
// of its Windows-1252 character, so a line is ASCII whatever the gauge wrote.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "files/ansi_text.h"
#include "files/json_number.h"

namespace kestrin {

// Text that grows without clearing what is not written yet.
class TextBuffer {
public:
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }
  void clear() { size_ = 0; }
  void truncate(std::size_t size) { size_ = std::min(size, size_); }
  // Room for n more characters at the end, which commit then takes in.
  char* room(std::size_t n) {
    if (size_ + n > capacity_) [[unlikely]]
      grow(n);
    return data_.get() + size_;
  }
  void commit(std::size_t n) { size_ += n; }
  void push(char c) {
    *room(1) = c;
    ++size_;
  }
  void append(const char* p, std::size_t n) {
    std::memcpy(room(n), p, n);
    size_ += n;
  }

private:
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t capacity = std::max(capacity_ * 2, size_ + n + 4096);
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

class JsonWriter {
public:
  // Appends to out.
  explicit JsonWriter(TextBuffer& out) : out_(out) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name) {
    separate();
    quoted(name);
    put(':');
    comma_ = false;
  }
  // A key written in the code: taken as it stands, nothing in it to escape.
  template <std::size_t N> void key(const char (&name)[N]) {
    separate();
    put('"');
    put(name, N - 1);
    put("\":", 2);
    comma_ = false;
  }
  // Text this writer wrote before that opens an object or array and ends
  // where a first member or value follows ('{"n":5,"values":['), as it stands.
  void splice(std::string_view opening) {
    separate();
    put(opening.data(), opening.size());
    comma_ = false;
  }
  // A name from one of our own tables (kinds, services, tokens): nothing to escape.
  void plain_string(std::string_view name) {
    value();
    put('"');
    put(name.data(), name.size());
    put('"');
  }

  void string(std::string_view text) { value(), quoted(text, false); }
  // A gauge's 8-bit text, Windows-1252.
  void ansi_string(std::string_view text) { value(), quoted(text, true); }
  void number(double v) {
    value();
    out_.commit(json_number_chars(out_.room(kJsonNumberChars), v));
  }
  void integer(std::int64_t v) {
    value();
    char* at = out_.room(24);
    out_.commit(static_cast<std::size_t>(std::to_chars(at, at + 24, v).ptr - at));
  }
  void boolean(bool b) { value(), b ? put("true", 4) : put("false", 5); }
  void null() { value(), put("null", 4); }

  // key and value in one call, for the common case
  template <std::size_t N, class Value> void field(const char (&name)[N], const Value& v) {
    key(name);
    write(v);
  }

private:
  void write(std::string_view s) { string(s); }
  void write(const std::string& s) { string(s); }
  void write(const char* s) { string(s); }
  void write(double v) { number(v); }
  void write(bool b) { boolean(b); }
  void write(int v) { integer(v); }
  void write(unsigned v) { integer(v); }
  void write(long v) { integer(v); }
  void write(unsigned long v) { integer(static_cast<std::int64_t>(v)); }
  void write(long long v) { integer(v); }
  void write(unsigned long long v) { integer(static_cast<std::int64_t>(v)); }

  void put(char c) { out_.push(c); }
  void put(const char* p, std::size_t n) { out_.append(p, n); }
  void separate() {
    if (comma_) put(',');
  }
  void value() {
    separate();
    comma_ = true;
  }
  void open(char c) {
    separate();
    put(c);
    comma_ = false;
  }
  void close(char c) {
    put(c);
    comma_ = true;
  }
  void quoted(std::string_view text, bool ansi = false);

  TextBuffer& out_;
  bool comma_ = false;
};

// Length of the valid UTF-8 sequence at s[0], or 0 where none starts.
inline std::size_t utf8_sequence_length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0; // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;
    if (c == 0xF4 && b(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Whether eight bytes are all plain: 0x20 to 0x7E, neither '"' nor '\\'.
inline bool plain8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  const auto zero_byte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
  const std::uint64_t below_space = (v - ones * 0x20) & ~v & highs;  // bytes < 0x20 (high bit clear)
  const std::uint64_t high_or_del = (v | (v + ones * 0x01)) & highs; // bytes >= 0x7F
  return (below_space | high_or_del | zero_byte(v ^ (ones * '"')) | zero_byte(v ^ (ones * '\\'))) == 0;
}

inline void JsonWriter::quoted(std::string_view text, bool ansi) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; };
  put('"');
  for (std::size_t i = 0; i < text.size();) {
    // Runs of plain characters go in whole, found eight at a time; the rest one by one.
    std::size_t run = i;
    while (run + 8 <= text.size() && plain8(text.data() + run)) run += 8;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    put(text.data() + i, run - i);
    if ((i = run) == text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      const char escaped[2] = {'\\', static_cast<char>(c)};
      put(escaped, 2);
    } else if (c == '\n') {
      put("\\n", 2);
    } else if (c == '\t') {
      put("\\t", 2);
    } else if (c == '\r') {
      put("\\r", 2);
    } else if (c >= 0x80 && ansi) {
      const char32_t a = ansi_character(c);
      const char escaped[6] = {'\\', 'u', hex[a >> 12], hex[(a >> 8) & 15], hex[(a >> 4) & 15], hex[a & 15]};
      put(escaped, 6);
    } else if (c >= 0x80) {
      if (const std::size_t n = utf8_sequence_length(text.substr(i))) {
        put(text.data() + i, n);
        i += n;
        continue;
      }
      const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      put(escaped, 6);
    } else {
      const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      put(escaped, 6);
    }
    ++i;
  }
  put('"');
}

} // namespace kestrin
