// Liberation Sans glyphs for artwork lettering, as coverage images.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace artwork {

struct TextImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> alpha; // width x height coverage, 0..255
  double origin_x = 0;             // image column of the text's left end (pen start), may be negative
  double advance = 0;              // pen advance of the whole text
  double cap_centre_y = 0;         // image row of the middle of the capitals
};

// size is the height of the capital letters in pixels.
TextImage render_text(std::string_view text, double size, bool bold);

// Where the font files are; KESTRIN_FONT_DIR overrides the Debian location.
std::string font_path(bool bold);

} // namespace artwork
