// A gauge's text as the host reads it: 8-bit characters of the host's ANSI
// code page, Windows-1252. The bytes 0x00 to 0x7F are ASCII and 0xA0 to 0xFF
// the Latin-1 characters of the same number; 0x80 to 0x9F hold the euro
// sign, typographic quotes, dashes and a few letters (the five bytes the code
// page leaves unassigned stand for the control characters of their number,
// as Windows converts them). A string element's text is drawn, traced and
// served as these characters, so "°C µs" reads the same everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

// The Unicode character of one byte of the code page.
char32_t ansi_character(unsigned char byte);

// The text as UTF-8.
std::string ansi_to_utf8(std::string_view text);

} // namespace kestrin
