// FLOAT64 values as the trace writes them: finite values as JSON numbers in
// their shortest round-trip form (std::to_chars, the same digits on Linux and
// Windows: 1013.546527, 0.1, 250, 1e+300), the others as the strings "NaN",
// "Infinity" and "-Infinity", which JSON has no numbers for.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace kestrin {

// Room enough for any value's spelling.
constexpr std::size_t kJsonNumberChars = 32;

// Writes v at out (a number, or one of the three strings with their quotes); returns its length.
inline std::size_t json_number_chars(char* out, double v) {
  const char* special = std::isnan(v) ? "\"NaN\"" : std::isinf(v) ? (v > 0 ? "\"Infinity\"" : "\"-Infinity\"") : nullptr;
  if (special) {
    const std::size_t n = std::strlen(special);
    std::memcpy(out, special, n);
    return n;
  }
  // Whole values of up to five digits (most of what gauges read: 250, 12000,
  // 0, 1) spell as integers in the shortest form too; written as such, faster.
  // Not -0, which keeps its sign.
  if (v > -1e5 && v < 1e5) {
    const auto whole = static_cast<std::int32_t>(v);
    if (whole == v && (whole != 0 || !std::signbit(v)))
      return static_cast<std::size_t>(std::to_chars(out, out + kJsonNumberChars, whole).ptr - out);
  }
  return static_cast<std::size_t>(std::to_chars(out, out + kJsonNumberChars, v).ptr - out);
}

inline std::string json_number_text(double v) {
  char buf[kJsonNumberChars];
  return std::string(buf, json_number_chars(buf, v));
}

} // namespace kestrin
