// Text for string elements: TrueType faces found by the font name a string
// element carries, drawn as anti-aliased coverage in the element's colour.
//
// The gauges name Windows fonts ("Arial"); the workbench draws them with the
// metric-compatible Liberation faces (Sans for Arial and any name it does not
// know, Serif for Times New Roman, Mono for Courier New), bold from weight
// 600 up. A font file given to the workbench replaces them all. A string's
// text box is 22, 24 or 26 pixels high and the gauges give no size: the face
// is sized to fit the box, its em three quarters of the box's height, and the
// text hangs from the top of the box (its ascent below the box's top edge).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compositor.h"
#include "pictures.h"

namespace kestrin::render {

class Face {
public:
  // Null if the file cannot be read or is not a TrueType font that can be
  // drawn safely; why, if given, says which in one line.
  static std::unique_ptr<Face> open(const std::filesystem::path& path, std::string* why = nullptr);
  // The same from the file's bytes; path names it.
  static std::unique_ptr<Face> from_bytes(std::vector<unsigned char> data, const std::filesystem::path& path,
                                          std::string* why = nullptr);
  ~Face();

  const std::filesystem::path& path() const { return path_; }
  // Draws text from the top left (x, y) of a text box box_height pixels
  // high, clipped to the target.
  void draw(const Target& target, std::string_view text, int x, int y, int box_height, Pixel colour);
  // The pen advance of the text, in whole pixels.
  int advance(std::string_view text, int box_height);

private:
  struct Glyph {
    int x0 = 0, y0 = 0, width = 0, height = 0; // coverage box from the pen on the baseline
    int advance = 0;                            // whole pixels
    std::vector<std::uint8_t> coverage;
  };
  // Everything about one box height, filled in as characters are first drawn.
  struct Size {
    float scale = 0;
    int ascent = 0; // whole pixels from the box's top to the baseline
    Glyph glyphs[256];
    bool rendered[256] = {};
    std::vector<std::int16_t> kerning; // 256 x 256, kNotKerned until looked up
  };
  struct Info;
  Face() = default;
  Size& size(int box_height);
  const Glyph& glyph(Size& size, unsigned char c);
  int kern(Size& size, unsigned char a, unsigned char b);

  std::filesystem::path path_;
  std::vector<unsigned char> data_;
  std::unique_ptr<Info> info_;
  std::map<int, std::unique_ptr<Size>> sizes_;
};

// Throws std::runtime_error with one line if the font file cannot be drawn with.
void require_font(const std::filesystem::path& path);

class FontLibrary {
public:
  // override_font: one font file for every string; empty for the Liberation
  // faces, looked for in font_dirs first (the folder beside the program),
  // then where the system keeps them.
  explicit FontLibrary(std::filesystem::path override_font = {}, Report report = {},
                       std::vector<std::filesystem::path> font_dirs = {});
  ~FontLibrary();

  // The face that draws a font name and weight, or null (reported once) when no font file can be read.
  Face* face(std::string_view font_name, int weight);
  // The plain face for the workbench's own lettering.
  Face* workbench_face() { return face("Arial", 400); }

private:
  std::vector<std::filesystem::path> candidates(std::string_view font_name, bool bold) const;

  std::filesystem::path override_font_;
  Report report_;
  std::vector<std::filesystem::path> font_dirs_;
  std::map<std::string, Face*> by_request_;
  std::map<std::filesystem::path, std::unique_ptr<Face>> open_;
  bool reported_missing_ = false;
};

} // namespace kestrin::render
