// A TrueType file checked before the rasteriser reads it.
//
// The rasteriser (stb_truetype) trusts its font: every table offset, count
// and glyph index it reads is taken as it stands. A font given to the
// workbench is anyone's file, so before a byte of it is handed over, every
// table the text drawing reads is located and bounded here, the character
// map of the 256 characters a string can hold (the bytes of the host's code
// page, Windows-1252) is read with each offset
// checked, and each glyph those characters use (with the parts of a
// composite glyph) is walked as the rasteriser will walk it. Kerning is
// looked up here too, the rasteriser's own way, reading inside the file only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kestrin::render {

struct CheckedFont {
  int fontstart = 0;                // the font's offset in the file (a collection holds several)
  std::array<int, 256> glyph{};     // the glyph of each byte, as its Windows-1252 character
  std::uint32_t gpos = 0, kern = 0; // pair adjustment tables, 0 when absent
};

// The font's checked tables, or a one-line reason why it cannot be used.
std::variant<CheckedFont, std::string> check_truetype(const std::vector<unsigned char>& data);

// The kerning of a glyph pair in font units, as the rasteriser's own lookup
// gives it; 0 where the tables run out of the file.
int kern_units(const std::vector<unsigned char>& data, const CheckedFont& font, int glyph1, int glyph2);

} // namespace kestrin::render
