// The checks mirror the rasteriser's reads one for one: where it reads a
// table, the table's bytes are inside the file; where it follows a count,
// the count's records are; where it recurses into a composite glyph, the
// depth and the outline size are bounded.
#include "font_file.h"

#include "files/ansi_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace kestrin::render {

namespace {

// Big-endian reads that note, rather than make, a read outside the file.
struct Bytes {
  // Borrowed, so the vector must outlive the reader.
  const std::vector<unsigned char>& data;
  // Set by a failed read and not cleared by a later good one, so a caller can make a run of reads
  // and test it once at the end.
  bool outside = false;

  // The start is tested before the subtraction, so neither a huge offset nor a huge length can
  // wrap. In a 100-byte file two bytes at 98 fit; at 99 only one is left and the answer is false.
  bool has(std::uint64_t at, std::uint64_t n) const { return at <= data.size() && n <= data.size() - at; }
  std::uint8_t u8(std::uint64_t at) {
    if (!has(at, 1)) return outside = true, 0;
    return data[at];
  }
  std::uint16_t u16(std::uint64_t at) {
    if (!has(at, 2)) return outside = true, 0;
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
  }
  std::int16_t s16(std::uint64_t at) { return static_cast<std::int16_t>(u16(at)); }
  std::uint32_t u32(std::uint64_t at) {
    if (!has(at, 4)) return outside = true, 0;
    // The top byte is widened first: shifted by 24 as a plain int, a byte of 0x80 or more would
    // run into the sign bit.
    return static_cast<std::uint32_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
  }
  // Compares four bytes by position, since some tags hold zero bytes. A tag beyond the end is
  // simply no match and leaves `outside` alone.
  bool tag(std::uint64_t at, const char* t) const {
    return has(at, 4) && data[at] == static_cast<unsigned char>(t[0]) && data[at + 1] == static_cast<unsigned char>(t[1]) &&
           data[at + 2] == static_cast<unsigned char>(t[2]) && data[at + 3] == static_cast<unsigned char>(t[3]);
  }
};

struct Table {
  std::uint32_t offset = 0, length = 0;
  // Offset 0 is where the file's own header lies, so it can stand for a table that is absent.
  bool present() const { return offset != 0; }
};

// The first record with the tag, as the rasteriser finds it; its bytes inside the file.
std::optional<Table> find_table(Bytes& b, std::uint32_t fontstart, const char* tag, std::string& why) {
  const std::uint16_t count = b.u16(fontstart + 4);
  // Checked once for the whole directory, so the reads in the loop stay inside: 9 tables need 12 +
  // 144 = 156 bytes from the font's start.
  if (!b.has(fontstart + 12, 16ull * count)) return why = "its table directory runs past the end of the file", std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t record = fontstart + 12 + 16ull * i;
    if (!b.tag(record, tag)) continue;
    // Table offsets count from the start of the file, not from fontstart, in a collection too.
    const Table t{b.u32(record + 8), b.u32(record + 12)};
    if (!b.has(t.offset, t.length)) return why = std::string("its '") + tag + "' table lies outside the file", std::nullopt;
    return t;
  }
  // An absent table is no error here: the caller decides whether it can do without it. An empty
  // optional is kept for damage, with why filled in.
  return Table{};
}

// The rasteriser's character map lookup (formats 0, 4, 6, 12 and 13).
std::optional<int> lookup_glyph(Bytes& b, std::uint32_t index_map, int c) {
  // Gives 0 for a character the map lacks and nothing for a map that cannot be followed. A read
  // outside the file shows only in b.outside, so the caller must test both.
  const std::uint16_t format = b.u16(index_map);
  if (format == 0) {
    const std::int32_t bytes = b.u16(index_map + 2);
    // The stored length includes the 6-byte header: a length of 262 leaves 256 one-byte glyph
    // numbers.
    return c < bytes - 6 ? b.u8(index_map + 6 + c) : 0;
  }
  if (format == 6) {
    const std::uint32_t first = b.u16(index_map + 6), count = b.u16(index_map + 8);
    // With first 32 and count 95, characters 32 to 126 are in the array.
    if (static_cast<std::uint32_t>(c) >= first && static_cast<std::uint32_t>(c) < first + count)
      return b.u16(index_map + 10 + (c - first) * 2ull);
    return 0;
  }
  if (format == 4) {
    // The segments lie in parallel arrays of 16-bit values: the ends at 14, two spare bytes, then
    // starts, deltas and range offsets. The count is stored doubled, hence the halving here and
    // the steps of segcount * 2 below.
    const std::uint16_t segcount = b.u16(index_map + 6) >> 1;
    std::uint16_t search_range = b.u16(index_map + 8) >> 1;
    std::uint16_t entry_selector = b.u16(index_map + 10);
    const std::uint16_t range_shift = b.u16(index_map + 12) >> 1;
    const std::uint64_t end_count = index_map + 14ull;
    std::uint64_t search = end_count;
    // The halving search covers a power of two of segments; this jump reaches the rest. With 5
    // segments the range is 4 and the shift 1, so a character at or past the end of segment 1
    // starts from there.
    if (c >= b.u16(search + range_shift * 2ull)) search += range_shift * 2ull;
    if (search < 2) return std::nullopt;
    // One entry back, so that each probe lands on the last segment of the lower half. With range 4
    // and no jump the probes begin at segment 1, and the step forward after the loop leaves item
    // between 0 and 3.
    search -= 2;
    // A real map halves its range in at most 16 steps.
    if (entry_selector > 16) return std::nullopt;
    while (entry_selector) {
      search_range >>= 1;
      const std::uint16_t end = b.u16(search + search_range * 2ull);
      if (c > end) search += search_range * 2ull;
      --entry_selector;
    }
    search += 2;
    if (search < end_count) return std::nullopt;
    const std::uint16_t item = static_cast<std::uint16_t>((search - end_count) >> 1);
    const std::uint16_t start = b.u16(index_map + 14ull + segcount * 2ull + 2 + 2ull * item);
    const std::uint16_t last = b.u16(end_count + 2ull * item);
    // The search finds the first segment that ends at or after c; c may still fall in the gap
    // before its start.
    if (c < start || c > last) return 0;
    const std::uint16_t offset = b.u16(index_map + 14ull + segcount * 6ull + 2 + 2ull * item);
    // The sum wraps at 16 bits, which lets a delta act as negative: character 65 with delta -29 is
    // glyph 36.
    if (offset == 0) return static_cast<std::uint16_t>(c + b.s16(index_map + 14ull + segcount * 4ull + 2 + 2ull * item));
    // The range offset counts in bytes from its own place in the array, so the address of that
    // entry is part of the sum.
    return b.u16(offset + (c - start) * 2ull + index_map + 14 + segcount * 6ull + 2 + 2ull * item);
  }
  if (format == 12 || format == 13) {
    const std::uint32_t groups = b.u32(index_map + 12);
    // All the groups are bounded at once, 12 bytes each, so the binary search below cannot leave
    // the file.
    if (!b.has(index_map + 16ull, 12ull * groups)) return std::nullopt;
    std::int64_t low = 0, high = groups;
    while (low < high) {
      const std::int64_t mid = low + ((high - low) >> 1);
      const std::uint32_t start_char = b.u32(index_map + 16 + mid * 12);
      const std::uint32_t end_char = b.u32(index_map + 16 + mid * 12 + 4);
      if (static_cast<std::uint32_t>(c) < start_char)
        high = mid;
      else if (static_cast<std::uint32_t>(c) > end_char)
        low = mid + 1;
      else {
        const std::uint32_t start_glyph = b.u32(index_map + 16 + mid * 12 + 8);
        // Format 12 numbers a group's glyphs in sequence, format 13 gives them all the same one.
        // For a group 65 to 90 starting at glyph 36, character 67 is glyph 38 in the first and 36
        // in the second.
        return static_cast<int>(format == 12 ? start_glyph + c - start_char : start_glyph);
      }
    }
    return 0;
  }
  return std::nullopt; // a format the rasteriser cannot read
}

// Follows glyphs and their parts through glyf and loca, both held as file offsets. One walker
// serves all the characters of a font, so what it learnt of one glyph is used again for the next.
struct GlyphWalk {
  Bytes& b;
  std::uint32_t glyf = 0, glyf_length = 0, loca = 0;
  int loca_format = 0, glyph_count = 0;
  // What the rasteriser's outline reader builds of a glyph: how many
  // vertices, and the range of their coordinates (a vertex's own and its
  // control point's; 0 is among them).
  struct Outline {
    std::uint64_t vertices = 0;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    void take(double x, double y) { x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y); }
  };
  // Finished glyphs only. It spares a second walk of a shared glyph and gives a composite the size
  // of its parts.
  std::map<int, Outline> outlines;
  // The glyphs on the path from the character down to the current part; meeting one of them again
  // is a cycle. A failed walk leaves its entries behind, so the walker is not to be used after a
  // false.
  std::set<int> walking;
  std::string why;

  // A character's own glyph is at depth 0 and each part one deeper, so a part reached at depth 9
  // is refused.
  static constexpr int kMaxDepth = 8;
  static constexpr std::uint64_t kMaxVertices = 1 << 16;
  // The outline reader keeps coordinates in 16 bits; a composite must place its parts well inside them.
  static constexpr double kMaxCoordinate = 32000;

  // The glyph's bytes in glyf: [begin, end), empty for an empty glyph.
  bool extent(int g, std::uint64_t& begin, std::uint64_t& end) {
    // A glyph ends where the next one begins, so entry g + 1 is read too; check_truetype has made
    // sure loca holds one entry more than there are glyphs. The short format stores half the
    // offset: 150 means byte 300.
    if (loca_format == 0)
      begin = b.u16(loca + g * 2ull) * 2ull, end = b.u16(loca + g * 2ull + 2) * 2ull;
    else
      begin = b.u32(loca + g * 4ull), end = b.u32(loca + g * 4ull + 4);
    // Tested while both are still relative to glyf; only then do they become file offsets.
    if (begin > end || end > glyf_length) return why = "glyph " + std::to_string(g) + " lies outside its table", false;
    begin += glyf, end += glyf;
    return true;
  }

  // Walks glyph g as the rasteriser's outline reader will; false with why when it would read outside.
  bool walk(int g, int depth) {
    // True does not promise an entry in outlines: a glyph beyond the count gets none.
    if (g >= glyph_count || outlines.count(g)) return true; // beyond the count the rasteriser draws nothing
    if (walking.count(g)) return why = "composite glyph " + std::to_string(g) + " contains itself", false;
    if (depth > kMaxDepth) return why = "composite glyphs nested deeper than " + std::to_string(kMaxDepth), false;
    walking.insert(g);
    std::uint64_t at, end;
    if (!extent(g, at, end)) return false;
    Outline outline;
    // An empty glyph, such as a space, has no header to read and keeps the zero outline.
    if (at != end) {
      if (end - at < 10) return why = "glyph " + std::to_string(g) + " is shorter than its header", false;
      // The sign tells the kind: positive for a simple glyph, negative for a composite. With 0
      // there is nothing more to walk.
      const std::int16_t contours = b.s16(at);
      if (contours > 0 && !walk_simple(g, at, end, contours, outline)) return false;
      if (contours < 0 && !walk_composite(g, at, end, depth, outline)) return false;
    }
    if (outline.vertices > kMaxVertices) return why = "glyph " + std::to_string(g) + " has too large an outline", false;
    walking.erase(g);
    // Stored only once the glyph has passed, so a part found here needs no further check.
    outlines[g] = outline;
    return true;
  }

  // Reads in the order of the file: contour ends, instructions, flags, all x steps, then all y
  // steps. The coordinates have no start of their own, since their place depends on how long the
  // flags turn out to be.
  bool walk_simple(int g, std::uint64_t at, std::uint64_t end, int contours, Outline& outline) {
    const std::string who = "glyph " + std::to_string(g);
    const std::uint64_t ends = at + 10;
    if (ends + 2ull * contours + 2 > end) return why = who + ": its contours run past its end", false;
    int previous = -1;
    for (int k = 0; k < contours; ++k) {
      const int e = b.u16(ends + 2ull * k);
      // Strictly rising ends give each contour at least one point and make the last end the
      // highest. Ends 3 and 7 mean two contours and 8 points.
      if (e <= previous) return why = who + ": its contour ends are out of order", false;
      previous = e;
    }
    // The instructions are skipped by their stored length, which follows the contour ends in two
    // bytes.
    const std::uint64_t points = b.u16(ends + 2ull * contours) + ends + 2ull * contours + 2;
    const int n = previous + 1;
    // Flags, then x and y coordinates of 0, 1 or 2 bytes each.
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(n));
    std::uint64_t p = points;
    // Bit 8 says that the next byte counts further points with the same flag: the bytes 9 and 3
    // give four points the flag 9. The first point always reads a byte, so flags[i - 1] exists
    // whenever a repeat is running.
    for (int i = 0, repeat = 0; i < n; ++i) {
      if (repeat == 0) {
        if (p >= end) return why = who + ": its points run past its end", false;
        flags[i] = b.u8(p++);
        if (flags[i] & 8) {
          if (p >= end) return why = who + ": its points run past its end", false;
          repeat = b.u8(p++);
        }
      } else {
        flags[i] = flags[i - 1];
        --repeat;
      }
    }
    std::vector<std::int16_t> coordinates[2];
    for (const int axis : {0, 1}) {
      // With the short bit the step is one byte and the same bit is its sign; without it, the same
      // bit means no step and no bytes, and otherwise the step is two signed bytes.
      const std::uint8_t short_bit = axis == 0 ? 2 : 4, same_bit = axis == 0 ? 16 : 32;
      std::int32_t v = 0;
      for (int i = 0; i < n; ++i) {
        if (flags[i] & short_bit) {
          const std::int16_t d = b.u8(p++);
          // Steps add up from 0: after 100, a short step of 20 without the same bit leads to 80.
          v += (flags[i] & same_bit) ? d : -d;
        } else if (!(flags[i] & same_bit)) {
          v += b.s16(p);
          p += 2;
        }
        coordinates[axis].push_back(static_cast<std::int16_t>(v)); // the reader keeps 16 bits
      }
    }
    // One test after both axes is enough: p has counted each byte asked for, and a read beyond the
    // file has given 0 and set outside.
    if (p > end || b.outside) return why = who + ": its points run past its end", false;
    for (int i = 0; i < n; ++i) outline.take(coordinates[0][i], coordinates[1][i]);
    // A contour that begins off the curve takes its start from the next point, which must be there.
    int first = 0;
    for (int k = 0; k < contours; ++k) {
      const int last = b.u16(ends + 2ull * k);
      // flags[first] exists, because the rising ends keep each contour's first point below n.
      if (!(flags[first] & 1) && first + 1 >= n) return why = who + ": its last contour is one point off the curve", false;
      first = last + 1;
    }
    // An upper allowance rather than an exact count, two extra for each contour: one contour of 4
    // points counts as 6.
    outline.vertices = static_cast<std::uint64_t>(n) + 2ull * contours;
    return true;
  }

  // Each part is a record of flags, glyph number, offset and perhaps a scale. The part is walked
  // first and its stored outline then placed, so the composite's range is known without building
  // it.
  bool walk_composite(int g, std::uint64_t at, std::uint64_t end, int depth, Outline& outline) {
    const std::string who = "composite glyph " + std::to_string(g);
    std::uint64_t p = at + 10;
    // Ends even when bit 5 stays set: each round moves p on by at least 6 bytes, and p is held
    // against the end.
    for (bool more = true; more;) {
      if (p + 4 > end) return why = who + " runs past its end", false;
      const std::uint16_t flags = b.u16(p);
      const std::uint16_t part = b.u16(p + 2);
      p += 4;
      if (!(flags & 2)) return why = who + " places a part by matching points, which cannot be drawn", false;
      // The part's transform, read as the outline reader reads it.
      float mtx[6] = {1, 0, 0, 1, 0, 0};
      // Bit 0 chooses two-byte offsets, else they are single signed bytes.
      if (flags & 1)
        mtx[4] = b.s16(p), mtx[5] = b.s16(p + 2), p += 4;
      else
        mtx[4] = static_cast<std::int8_t>(b.u8(p)), mtx[5] = static_cast<std::int8_t>(b.u8(p + 1)), p += 2;
      // Scales are in 16384ths, so 8192 is 0.5. There may be one for both axes, one for each, or a
      // full 2 x 2 matrix; the number of bytes read follows from that choice.
      if (flags & (1 << 3))
        mtx[0] = mtx[3] = b.s16(p) / 16384.0f, p += 2;
      else if (flags & (1 << 6))
        mtx[0] = b.s16(p) / 16384.0f, mtx[3] = b.s16(p + 2) / 16384.0f, p += 4;
      else if (flags & (1 << 7))
        mtx[0] = b.s16(p) / 16384.0f, mtx[1] = b.s16(p + 2) / 16384.0f, mtx[2] = b.s16(p + 4) / 16384.0f,
        mtx[3] = b.s16(p + 6) / 16384.0f, p += 8;
      // The record's length was known only after its flags, so its tail is tested here, before the
      // part is used.
      if (p > end || b.outside) return why = who + " runs past its end", false;
      if (!walk(part, depth + 1)) return false;
      // A part beyond the count passed the walk without an outline, and indexing the map would
      // make an empty one for it.
      if (part < glyph_count) {
        const Outline& piece = outlines[part];
        outline.vertices += piece.vertices;
        // Tested after each part, because nested composites multiply: ten parts of ten parts of
        // 1000 vertices are already 100000.
        if (outline.vertices > kMaxVertices) return why = who + " has too large an outline", false;
        // The lengths of the matrix's two rows multiply the offset as well as the point, as the
        // outline reader does it. At scale 0.5, x = 1000 with offset 100 lands on 0.5 * (500 +
        // 100) = 300.
        const double m = std::sqrt(double{mtx[0]} * mtx[0] + double{mtx[1]} * mtx[1]);
        const double n = std::sqrt(double{mtx[2]} * mtx[2] + double{mtx[3]} * mtx[3]);
        // The mapping is linear plus a shift, so the extremes of the piece's box lie at its four
        // corners.
        for (const double x : {piece.x0, piece.x1})
          for (const double y : {piece.y0, piece.y1}) {
            const double tx = m * (mtx[0] * x + mtx[2] * y + mtx[4]), ty = n * (mtx[1] * x + mtx[3] * y + mtx[5]);
            if (std::abs(tx) > kMaxCoordinate || std::abs(ty) > kMaxCoordinate)
              return why = who + " places a part beyond the coordinates an outline can hold", false;
            outline.take(tx, ty);
          }
      }
      more = (flags & (1 << 5)) != 0;
    }
    return true;
  }
};

} // namespace

// Goes from the header to the tables, their sizes, the character map and last the glyphs. Each
// stage relies on the bounds set by those before it, so the order matters; the first failure ends
// the check with its reason.
std::variant<CheckedFont, std::string> check_truetype(const std::vector<unsigned char>& data) {
  Bytes b{data};
  CheckedFont font;
  std::string why;
  if (data.size() < 12) return std::string("it is too short for a font");
  // A collection begins with a list of fonts; the first one listed is used. Its offset must fit
  // the int that fontstart is.
  if (b.tag(0, "ttcf")) {
    const std::uint32_t version = b.u32(4);
    if ((version != 0x10000 && version != 0x20000) || static_cast<std::int32_t>(b.u32(8)) < 1 || !b.has(12, 4))
      return std::string("it is a font collection that lists no font");
    const std::uint32_t first = b.u32(12);
    if (first > 0x7fffffff || !b.has(first, 12)) return std::string("its first font lies outside the file");
    font.fontstart = static_cast<int>(first);
  }
  const std::uint64_t s = static_cast<std::uint32_t>(font.fontstart);
  // The signature alone does not settle it: a file marked OTTO passes here but is refused below
  // when it has no glyf table.
  if (!(b.tag(s, "1\0\0\0") || b.tag(s, "typ1") || b.tag(s, "OTTO") || b.tag(s, "\0\1\0\0") || b.tag(s, "true")))
    return std::string("it is not a TrueType font");

  const char* required[] = {"cmap", "loca", "head", "glyf", "hhea", "hmtx", "maxp"};
  std::map<std::string, Table> tables;
  for (const char* tag : required) {
    auto t = find_table(b, font.fontstart, tag, why);
    if (!t) return why;
    if (!t->present()) {
      if (std::string(tag) == "glyf") return std::string("it has no TrueType outlines (no 'glyf' table)");
      return std::string("it has no '") + tag + "' table";
    }
    tables[tag] = *t;
  }
  // Kerning is optional: an absent table leaves its offset 0, but one that is present must lie
  // inside the file.
  for (const char* tag : {"kern", "GPOS"}) {
    auto t = find_table(b, font.fontstart, tag, why);
    if (!t) return why;
    (std::string(tag) == "kern" ? font.kern : font.gpos) = t->offset;
  }
  struct Least {
    const char* tag;
    std::uint32_t bytes;
  };
  // These lengths cover the fixed fields read below, such as the two bytes at 34 in hhea, which
  // need 36.
  for (const Least& l : {Least{"head", 54}, Least{"hhea", 36}, Least{"maxp", 6}, Least{"cmap", 4}})
    if (tables[l.tag].length < l.bytes) return std::string("its '") + l.tag + "' table is too short";

  const Table head = tables["head"], hhea = tables["hhea"], hmtx = tables["hmtx"], cmap = tables["cmap"];
  const int units_per_em = b.u16(head.offset + 18);
  if (units_per_em < 16 || units_per_em > 16384)
    return "its em of " + std::to_string(units_per_em) + " units is not 16 to 16384";
  const int loca_format = b.u16(head.offset + 50);
  if (loca_format > 1) return "its glyph locations have an unknown format " + std::to_string(loca_format);
  const int glyph_count = b.u16(tables["maxp"].offset + 4);
  const int metrics = b.u16(hhea.offset + 34);
  if (metrics == 0) return std::string("it has no horizontal metrics");
  // The first glyphs have 4-byte records and the rest 2 bytes each: 300 glyphs with 250 metrics
  // need 1000 + 100 bytes.
  const std::uint64_t metric_bytes = 4ull * metrics + (glyph_count > metrics ? 2ull * (glyph_count - metrics) : 0);
  if (hmtx.length < metric_bytes) return std::string("its 'hmtx' table is too short for its glyphs");
  // One entry more than glyphs, for the end of the last one: 300 glyphs in the short format need
  // 602 bytes.
  if (tables["loca"].length < (glyph_count + 1ull) * (loca_format == 0 ? 2 : 4))
    return std::string("its 'loca' table is too short for its glyphs");

  // The rasteriser takes the last Unicode map it finds.
  const std::uint16_t maps = b.u16(cmap.offset + 2);
  if (cmap.length < 4 + 8ull * maps) return std::string("its 'cmap' table is too short for its maps");
  // Kept in 64 bits so that table offset plus map offset cannot wrap; the sum is held to 32 bits
  // before lookup_glyph takes it.
  std::uint64_t index_map = 0;
  for (std::uint32_t i = 0; i < maps; ++i) {
    const std::uint64_t record = cmap.offset + 4 + 8ull * i;
    const std::uint16_t platform = b.u16(record), encoding = b.u16(record + 2);
    if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0)
      index_map = cmap.offset + std::uint64_t{b.u32(record + 4)};
  }
  if (index_map == 0) return std::string("it has no Unicode character map");
  if (index_map > 0xffffffffu) return std::string("its character map lies outside the file");

  // Filled by position, so this list must follow the order of GlyphWalk's members.
  GlyphWalk walk{b, tables["glyf"].offset, tables["glyf"].length, tables["loca"].offset, loca_format, glyph_count, {}, {},
                 {}};
  for (int c = 0; c < 256; ++c) {
    // A string's byte is a Windows-1252 character: 0x80 is the euro sign, not a control.
    const auto g = lookup_glyph(b, static_cast<std::uint32_t>(index_map),
                                static_cast<int>(ansi_character(static_cast<unsigned char>(c))));
    if (!g || b.outside) return std::string("its character map cannot be read");
    // Must come before the walk, which accepts a glyph beyond the count without a word.
    if (*g < 0 || *g >= glyph_count)
      return "character " + std::to_string(c) + " maps to glyph " + std::to_string(*g) + " of " +
             std::to_string(glyph_count);
    font.glyph[c] = *g;
    if (!walk.walk(*g, 0) || b.outside) return walk.why.empty() ? std::string("a glyph cannot be read") : walk.why;
  }
  return font;
}

// A GPOS table settles the answer alone; the kern table is read only when there is none. The data
// must be the file the font was checked from, since the offsets point into it.
int kern_units(const std::vector<unsigned char>& data, const CheckedFont& font, int glyph1, int glyph2) {
  Bytes b{data};
  int units = 0;
  if (font.gpos != 0) {
    const std::uint64_t base = font.gpos;
    if (b.u16(base) != 1 || b.u16(base + 2) != 0) return 0;
    const std::uint64_t lookup_list = base + b.u16(base + 8);
    const std::uint16_t lookups = b.u16(lookup_list);
    for (std::uint32_t i = 0; i < lookups && !b.outside; ++i) {
      const std::uint64_t lookup = lookup_list + b.u16(lookup_list + 2 + 2ull * i);
      const std::uint16_t type = b.u16(lookup), subtables = b.u16(lookup + 4);
      // Type 2 holds pair adjustments; other lookups are passed over.
      if (type != 2) continue;
      for (std::uint32_t st = 0; st < subtables && !b.outside; ++st) {
        const std::uint64_t table = lookup + b.u16(lookup + 6 + 2ull * st);
        const std::uint16_t pos_format = b.u16(table);
        const std::uint64_t coverage = table + b.u16(table + 2);
        // The coverage index of glyph1, by the rasteriser's binary searches.
        std::int64_t index = -1;
        const std::uint16_t coverage_format = b.u16(coverage);
        if (coverage_format == 1 || coverage_format == 2) {
          const std::int64_t count = b.u16(coverage + 2);
          std::int64_t l = 0, r = count - 1;
          while (l <= r && !b.outside) {
            const std::int64_t m = (l + r) >> 1;
            // Format 1 lists single glyphs in 2 bytes, format 2 ranges in 6: first, last and the
            // index of the first. In a range 40 to 50 with index 12, glyph 43 has index 15.
            const std::uint64_t rec = coverage + 4 + (coverage_format == 1 ? 2 : 6) * m;
            const int first = b.u16(rec), last = coverage_format == 1 ? first : b.u16(rec + 2);
            if (glyph1 < first)
              r = m - 1;
            else if (glyph1 > last)
              l = m + 1;
            else {
              index = coverage_format == 1 ? m : b.u16(rec + 4) + glyph1 - first;
              break;
            }
          }
        }
        if (index == -1) continue;
        // Only a lone advance for the first glyph is handled. That makes each value two bytes,
        // which the record sizes below depend on.
        if (b.u16(table + 4) != 4 || b.u16(table + 6) != 0) return 0;
        if (pos_format == 1) {
          const std::uint16_t pair_sets = b.u16(table + 8);
          const std::uint64_t pair_set = table + b.u16(table + 10 + 2ull * index);
          const std::int64_t pairs = b.u16(pair_set);
          if (index >= pair_sets) return 0;
          std::int64_t l = 0, r = pairs - 1;
          while (l <= r && !b.outside) {
            const std::int64_t m = (l + r) >> 1;
            const std::uint64_t pair = pair_set + 2 + 4 * m;
            const int second = b.u16(pair);
            if (glyph2 < second)
              r = m - 1;
            else if (glyph2 > second)
              l = m + 1;
            else {
              units = b.s16(pair + 2);
              return b.outside ? 0 : units;
            }
          }
          if (b.outside) return 0;
          // The pair is not in this set, but a later subtable may still hold it.
          continue;
        }
        if (pos_format == 2) {
          // A glyph that the definition does not list is class 0, a real class with its own row or
          // column; -1 marks an unknown format.
          auto glyph_class = [&b](std::uint64_t def, int glyph) -> std::int64_t {
            const std::uint16_t format = b.u16(def);
            if (format == 1) {
              const int start = b.u16(def + 2), count = b.u16(def + 4);
              return glyph >= start && glyph < start + count ? b.u16(def + 6 + 2ull * (glyph - start)) : 0;
            }
            if (format != 2) return -1;
            std::int64_t l = 0, r = static_cast<std::int64_t>(b.u16(def + 2)) - 1;
            while (l <= r && !b.outside) {
              const std::int64_t m = (l + r) >> 1;
              const std::uint64_t rec = def + 4 + 6 * m;
              if (glyph < b.u16(rec))
                r = m - 1;
              else if (glyph > b.u16(rec + 2))
                l = m + 1;
              else
                return b.u16(rec + 4);
            }
            return 0;
          };
          const std::int64_t class1 = glyph_class(table + b.u16(table + 8), glyph1);
          const std::int64_t class2 = glyph_class(table + b.u16(table + 10), glyph2);
          const std::int64_t class1_count = b.u16(table + 12), class2_count = b.u16(table + 14);
          if (class1 < 0 || class1 >= class1_count || class2 < 0 || class2 >= class2_count) return 0;
          // A table of two-byte cells, one row for each class1. With 5 columns, classes 2 and 3
          // give the cell 2 * 10 + 6 = 26 bytes in.
          units = b.s16(table + 16 + 2 * (class1 * class2_count) + 2 * class2);
          // This answer is final even when it is 0: later subtables are not asked.
          return b.outside ? 0 : units;
        }
        return 0;
      }
    }
    return 0;
  }
  if (font.kern != 0) {
    const std::uint64_t base = font.kern;
    // Needs at least one subtable, and the first must be plain horizontal kerning in format 0.
    if (b.u16(base + 2) < 1 || b.u16(base + 8) != 1) return 0;
    std::int64_t l = 0, r = static_cast<std::int64_t>(b.u16(base + 10)) - 1;
    // The pairs are sorted by both glyphs read as one 32-bit number, so one comparison orders
    // them: glyphs 36 and 57 make 36 * 65536 + 57 = 2359353.
    const std::uint32_t needle = static_cast<std::uint32_t>(glyph1) << 16 | static_cast<std::uint32_t>(glyph2);
    while (l <= r && !b.outside) {
      const std::int64_t m = (l + r) >> 1;
      const std::uint32_t straw = b.u32(base + 18 + m * 6);
      if (needle < straw)
        r = m - 1;
      else if (needle > straw)
        l = m + 1;
      else {
        units = b.s16(base + 22 + m * 6);
        return b.outside ? 0 : units;
      }
    }
  }
  return 0;
}

} // namespace kestrin::render
