/*
 * Loads TrueType fonts and turns strings into glyph coverage drawn into a target, and picks which
 * font file serves a requested name and weight. A face takes its bytes, has them checked, hands
 * them to stb_truetype, and from then on keeps one cache of glyphs and kerning pairs for each box
 * height. Drawing and measuring walk a string through the same caches, so a measured width matches
 * the pen's path when drawn. Both fill the caches as they go, so one face must not be used from
 * two threads at once. The library above owns the opened faces and hands out plain pointers to
 * them.
 */
#include "text.h"

#include <algorithm>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "files/input_file.h"
#include "font_file.h"
#include "loader/font_faces.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
// Fonts are checked before the rasteriser sees them (font_file.h); a format
// it cannot draw must not stop the workbench.
#define STBTT_assert(x) ((void)0)
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kestrin::render {

// The stb font record points into the face's data_ rather than copying it, so those bytes must
// stay put and unchanged as long as this exists. Defining it here keeps stb_truetype out of the
// header.
struct Face::Info {
  stbtt_fontinfo font{};
  CheckedFont checked;
  int ascent = 0, descent = 0;
};

// Defined where Info is complete, because destroying the unique_ptr that holds it needs the full
// type.
Face::~Face() = default;

// A read failure thrown as std::runtime_error becomes null plus its text in why.
std::unique_ptr<Face> Face::open(const std::filesystem::path& path, std::string* why) {
  auto refuse = [&](const std::string& reason) -> std::unique_ptr<Face> {
    if (why) *why = reason;
    return nullptr;
  };
  std::vector<unsigned char> data;
  try {
    const std::string bytes = read_input_file(path, kFontFile);
    data.assign(bytes.begin(), bytes.end());
  } catch (const std::runtime_error& e) {
    return refuse(e.what());
  }
  return from_bytes(std::move(data), path, why);
}

std::unique_ptr<Face> Face::from_bytes(std::vector<unsigned char> data, const std::filesystem::path& path,
                                       std::string* why) {
  auto refuse = [&](const std::string& reason) -> std::unique_ptr<Face> {
    if (why) *why = reason;
    return nullptr;
  };
  std::unique_ptr<Face> face(new Face);
  face->path_ = path;
  // The bytes move into the face before the check and the font setup, since both must see the
  // buffer that the face will keep.
  face->data_ = std::move(data);
  // The check must come before stbtt_InitFont, which is given no length for the buffer and so
  // cannot tell where the file ends.
  auto checked = check_truetype(face->data_);
  if (auto* reason = std::get_if<std::string>(&checked)) return refuse("font " + path.string() + ": " + *reason);
  face->info_ = std::make_unique<Info>();
  face->info_->checked = std::get<CheckedFont>(checked);
  if (!stbtt_InitFont(&face->info_->font, face->data_.data(), face->info_->checked.fontstart))
    return refuse("font " + path.string() + ": it is not a TrueType font");
  int gap = 0;
  stbtt_GetFontVMetrics(&face->info_->font, &face->info_->ascent, &face->info_->descent, &gap);
  // Descent is counted upwards from the baseline and so is usually negative: ascent 1900 and
  // descent -500 give a line of 2400 units.
  if (face->info_->ascent - face->info_->descent <= 0) return refuse("font " + path.string() + ": it has no line height");
  return face;
}

void require_font(const std::filesystem::path& path) {
  std::string why;
  if (!Face::open(path, &why)) throw std::runtime_error(why);
}

namespace {
// Marks a pair not yet looked up. Zero cannot serve, because it is a real answer that has to be
// remembered too.
constexpr std::int16_t kNotKerned = INT16_MIN;
constexpr int kMaxBoxHeight = 512;
// No glyph of a string in a box at most kMaxBoxHeight high is this large;
// a font that claims one is not drawn a picture of that size.
constexpr int kMaxGlyphSide = 4 * kMaxBoxHeight;
} // namespace

// Both callers bring the height into 1 to kMaxBoxHeight first, which bounds how many sizes the map
// can hold; each carries a 65536-entry kerning table.
Face::Size& Face::size(int box_height) {
  auto& s = sizes_[box_height];
  if (s) return *s;
  s = std::make_unique<Size>();
  // The em is three quarters of the box: the line, ascent to descent, then
  // takes about 84 % of it, and a five-digit readout fits the frames the
  // gauges draw around their readout boxes.
  s->scale = stbtt_ScaleForMappingEmToPixels(&info_->font, 0.75f * static_cast<float>(box_height));
  // With an em of 2048 units and a box of 24 pixels the scale is 18 / 2048, so an ascent of 1854
  // units comes to 16.3 and the baseline sits 16 pixels down.
  s->ascent = static_cast<int>(std::lround(info_->ascent * static_cast<double>(s->scale)));
  s->kerning.assign(256 * 256, kNotKerned);
  return *s;
}

const Face::Glyph& Face::glyph(Size& size, unsigned char c) {
  Glyph& g = size.glyphs[c];
  if (size.rendered[c]) return g;
  // Set even when no coverage follows, so a space or an oversized glyph is not tried again for
  // each string.
  size.rendered[c] = true;
  const int glyph_index = info_->checked.glyph[c];
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&info_->font, glyph_index, &advance, &bearing);
  // Rounding each glyph's advance keeps the pen on whole pixels, so one coverage bitmap serves
  // wherever the character stands.
  g.advance = static_cast<int>(std::lround(advance * static_cast<double>(size.scale)));
  int x0, y0, x1, y1;
  stbtt_GetGlyphBitmapBox(&info_->font, glyph_index, size.scale, size.scale, &x0, &y0, &x1, &y1);
  // A glyph that fails this test keeps its advance but has empty coverage, so the text after it
  // still lands in place.
  if (x1 > x0 && y1 > y0 && x1 - x0 <= kMaxGlyphSide && y1 - y0 <= kMaxGlyphSide) {
    g.x0 = x0, g.y0 = y0, g.width = x1 - x0, g.height = y1 - y0;
    g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    stbtt_MakeGlyphBitmap(&info_->font, g.coverage.data(), g.width, g.height, g.width, size.scale, size.scale, glyph_index);
  }
  return g;
}

// The pair is ordered: 'A' then 'V' is entry 65 * 256 + 86 = 16726, and 'V' then 'A' is another.
int Face::kern(Size& size, unsigned char a, unsigned char b) {
  std::int16_t& k = size.kerning[static_cast<std::size_t>(a) * 256 + b];
  if (k == kNotKerned) {
    const int units = kern_units(data_, info_->checked, info_->checked.glyph[a], info_->checked.glyph[b]);
    k = static_cast<std::int16_t>(units == 0 ? 0 : std::lround(units * static_cast<double>(size.scale)));
  }
  return k;
}

void Face::draw(const Target& target, std::string_view text, int x, int y, int box_height, Pixel colour) {
  if (box_height <= 0) return;
  // A gauge's box is 22 to 26 pixels high; a height beyond any panel would only make huge glyphs to clip away.
  box_height = std::min(box_height, kMaxBoxHeight);
  const Rect clip = target.gauge_clip();
  // Leaving before size() means text wholly to the right of the clip builds no cache.
  if (clip.empty() || x >= clip.x1) return;
  Size& sz = size(box_height);
  const int baseline = y + sz.ascent;
  int pen = x;
  unsigned char previous = 0;
  for (const char ch : text) {
    // Each byte is one character. Without the cast, a byte above 127 could become a negative
    // index.
    const auto c = static_cast<unsigned char>(ch);
    if (previous != 0) pen += kern(sz, previous, c);
    previous = c;
    const Glyph& g = glyph(sz, c);
    if (pen + g.x0 >= clip.x1) break; // the rest lies further right still
    if (!g.coverage.empty())
      draw_coverage(target, g.coverage.data(), g.width, g.height, g.width, pen + g.x0, baseline + g.y0, colour);
    pen += g.advance;
  }
}

// Follows the pen as draw does, but without a clip to stop it. A height below 1 is measured as 1,
// though draw shows nothing for it.
int Face::advance(std::string_view text, int box_height) {
  Size& sz = size(std::clamp(box_height, 1, kMaxBoxHeight));
  int pen = 0;
  unsigned char previous = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (previous != 0) pen += kern(sz, previous, c);
    previous = c;
    pen += glyph(sz, c).advance;
  }
  return pen;
}

FontLibrary::FontLibrary(std::filesystem::path override_font, Report report, std::vector<std::filesystem::path> font_dirs)
    : override_font_(std::move(override_font)), report_(std::move(report)), font_dirs_(std::move(font_dirs)) {}

FontLibrary::~FontLibrary() = default;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string liberation_file(FontFamily f, bool bold) {
  const char* family = f == FontFamily::serif ? "Serif" : f == FontFamily::mono ? "Mono" : "Sans";
  return std::string("Liberation") + family + (bold ? "-Bold.ttf" : "-Regular.ttf");
}

#if defined(_WIN32)
std::string windows_file(FontFamily f, bool bold) {
  if (f == FontFamily::serif) return bold ? "timesbd.ttf" : "times.ttf";
  if (f == FontFamily::mono) return bold ? "courbd.ttf" : "cour.ttf";
  return bold ? "arialbd.ttf" : "arial.ttf";
}
#endif

} // namespace

// Lists paths in order of preference without looking at the disk. An override stands alone, so if
// it fails there is no fallback.
std::vector<std::filesystem::path> FontLibrary::candidates(std::string_view font_name, bool bold) const {
  if (!override_font_.empty()) return {override_font_};
  std::vector<std::filesystem::path> dirs;
  if (const char* dir = std::getenv("KESTRIN_FONT_DIR")) dirs.emplace_back(dir);
  dirs.insert(dirs.end(), font_dirs_.begin(), font_dirs_.end());
  dirs.emplace_back("/usr/share/fonts/truetype/liberation");
#if defined(_WIN32)
  // Under Wine the Debian fonts are on drive Z; on Windows itself Arial is there.
  dirs.emplace_back("Z:/usr/share/fonts/truetype/liberation");
#endif
  std::vector<std::filesystem::path> paths;
  const FontFamily wanted = font_face_for(font_name).family;
  // Every folder is tried for the wanted family before sans is considered: for mono with folders A
  // and B the order is A mono, B mono, A sans, B sans.
  for (const FontFamily f : {wanted, FontFamily::sans}) {
    for (const auto& dir : dirs) paths.push_back(dir / liberation_file(f, bold));
#if defined(_WIN32)
    if (const char* windir = std::getenv("WINDIR"))
      paths.push_back(std::filesystem::path(windir) / "Fonts" / windows_file(f, bold));
#endif
  }
  return paths;
}

// Two maps work together: by_request_ answers a repeated name and weight, while open_ owns the
// faces by path, so names that lead to one file share one face. Nothing is removed from open_, so
// a returned pointer lasts as long as the library.
Face* FontLibrary::face(std::string_view font_name, int weight) {
  const bool bold = weight >= 600;
  const std::string key = lower(font_name) + (bold ? "/bold" : "/regular");
  if (auto it = by_request_.find(key); it != by_request_.end()) return it->second;
  Face* found = nullptr;
  const auto paths = candidates(font_name, bold);
  for (const auto& path : paths) {
    if (auto it = open_.find(path); it != open_.end()) {
      found = it->second.get();
      break;
    }
    // No reason is asked for here: a file that cannot be opened just passes the turn to the next
    // path.
    if (auto f = Face::open(path)) {
      found = f.get();
      open_.emplace(path, std::move(f));
      break;
    }
  }
  if (found == nullptr && !reported_missing_ && report_) {
    reported_missing_ = true;
    report_("no TrueType font for '" + std::string(font_name) + "' (first tried " +
            (paths.empty() ? std::string("nothing") : paths.front().string()) + "); strings are not drawn");
  }
  // A null is remembered as well, so a font that was not found is not searched for again on each
  // string.
  by_request_[key] = found;
  return found;
}

} // namespace kestrin::render
