// Fonts checked before the rasteriser reads them: the Liberation faces pass
// and map, measure and kern exactly as the rasteriser itself does, so the
// pictures are unchanged; broken fonts, each broken in one way, are refused
// with their reason instead of being read out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/ansi_text.h"
#include "render/font_file.h"
#include "render/text.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "support/scratch_path.h"

namespace {

using kestrin::render::CheckedFont;
using Bytes = std::vector<unsigned char>;

// The faces are read from the system's font folder, so the tests that use them need those fonts
// installed; a missing one shows up as an empty byte vector.
const std::filesystem::path kLiberation = "/usr/share/fonts/truetype/liberation";
const std::filesystem::path kSeed = std::filesystem::path(KESTRIN_SOURCE_DIR) / "fuzz/corpus/font/sans_readout_subset.ttf";

// A file that cannot be opened gives an empty vector and no error, so callers check the result
// before they index into it.
Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// TrueType numbers are big-endian: bytes 00 00 01 2C give 300. The first byte is widened before
// its shift because a byte of 0x80 or more, promoted to int, would reach the sign bit at 24
// places.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
// Writes the high byte first and drops anything above 16 bits: 60000 (0xEA60) becomes EA, 60. The
// bytes must already exist, since nothing here grows the vector.
void put16(Bytes& b, std::size_t at, unsigned v) { b[at] = static_cast<unsigned char>(v >> 8), b[at + 1] = static_cast<unsigned char>(v); }
void put32(Bytes& b, std::size_t at, std::uint32_t v) { put16(b, at, v >> 16), put16(b, at + 2, v & 0xffff); }

// Where a table's record (tag, checksum, offset, length) lies in the directory.
std::size_t record_of(const Bytes& b, const char* tag) {
  // The table count stands at byte 4 of the 12-byte header, and the 16-byte records follow it.
  // Tags are four bytes without a terminator, hence memcmp.
  const unsigned count = b[4] << 8 | b[5];
  for (unsigned i = 0; i < count; ++i)
    if (std::memcmp(&b[12 + 16 * i], tag, 4) == 0) return 12 + 16 * i;
  ADD_FAILURE() << "no table " << tag;
  return 0;
}
// The offset field follows the tag and the checksum, 8 bytes into the record, and counts from the
// start of the file.
std::size_t table_of(const Bytes& b, const char* tag) { return be32(b, record_of(b, tag) + 8); }

// Turns both outcomes into text, so a damaged font that gets through reads "accepted", which holds
// none of the expected reasons and fails the comparison.
std::string refusal(const Bytes& font) {
  auto checked = kestrin::render::check_truetype(font);
  if (auto* why = std::get_if<std::string>(&checked)) return *why;
  return "accepted";
}

TEST(FontFile, TheLiberationFacesReadAsTheRasteriserReadsThem) {
  for (const char* file : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSerif-Regular.ttf",
                           "LiberationMono-Regular.ttf"}) {
    const Bytes font = read_bytes(kLiberation / file);
    ASSERT_FALSE(font.empty()) << file;
    auto checked = kestrin::render::check_truetype(font);
    // The streamed std::get runs only when the assertion fails, which is when the variant does
    // hold the reason; on an accepted font it would throw.
    ASSERT_TRUE(std::holds_alternative<CheckedFont>(checked)) << file << ": " << std::get<std::string>(checked);
    const CheckedFont& f = std::get<CheckedFont>(checked);
    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, font.data(), f.fontstart));
    // Each byte is its Windows-1252 character: 0x80 the euro sign, 0x99 the trade mark.
    for (int c = 0; c < 256; ++c)
      ASSERT_EQ(f.glyph[c], stbtt_FindGlyphIndex(&info, static_cast<int>(kestrin::ansi_character(static_cast<unsigned char>(c)))))
          << file << " character " << c;
    // Glyph 0 stands for a missing character, so the loop above would also pass if both sides
    // found nothing; this shows that the upper half of the table is really mapped.
    EXPECT_NE(f.glyph[0x80], 0) << file << ": the euro sign";
    // Every pair a readout or label can hold.
    int kerned = 0;
    for (int a = 32; a < 127; ++a)
      for (int b = 32; b < 127; ++b) {
        // kern_units takes glyph numbers and the rasteriser takes code points. From 32 to 126 a
        // Windows-1252 byte equals its code point, so a and b serve for both.
        const int units = kestrin::render::kern_units(font, f, f.glyph[a], f.glyph[b]);
        ASSERT_EQ(units, stbtt_GetCodepointKernAdvance(&info, a, b)) << file << " pair " << char(a) << char(b);
        kerned += units != 0;
      }
    // Two readers that both returned 0 for every pair would agree, so the proportional faces must
    // also show real kerning. The monospaced face is left out of this count.
    if (std::string(file).find("Mono") == std::string::npos) {
      EXPECT_GT(kerned, 50) << file << ": pairs such as AV are kerned";
    }
  }
}

TEST(FontFile, BrokenFontsAreRefusedWithTheirReason) {
  const Bytes seed = read_bytes(kSeed);
  // The undamaged seed has to pass first; otherwise a refusal below could come from the seed and
  // not from the damage.
  ASSERT_EQ(refusal(seed), "accepted");
  struct Case {
    const char* name;
    void (*damage)(Bytes&);
    const char* reason;
  };
  // A cut at 300 bytes leaves room for the header and up to 18 records (12 + 16 x 18), so tables
  // are what goes missing; a cut at 20 ends inside the first record. The added numbers are field
  // offsets within each table: metric count at hhea + 34, glyph count at maxp + 4, units per em at
  // head + 18, location format at head + 50. At loca + 4 lies the third short entry, or the upper
  // half of the second long one; either becomes far too large.
  const Case cases[] = {
      {"cut after its directory", [](Bytes& b) { b.resize(300); }, "lies outside the file"},
      {"cut inside its directory", [](Bytes& b) { b.resize(20); }, "table directory runs past the end of the file"},
      {"a table's offset past the end", [](Bytes& b) { put32(b, record_of(b, "hmtx") + 8, 0x7ffffff0); }, "'hmtx' table lies outside"},
      {"no outlines", [](Bytes& b) { std::memcpy(&b[record_of(b, "glyf")], "gly_", 4); }, "no TrueType outlines"},
      {"no horizontal metrics", [](Bytes& b) { put16(b, table_of(b, "hhea") + 34, 0); }, "no horizontal metrics"},
      {"more glyphs than metrics", [](Bytes& b) { put16(b, table_of(b, "maxp") + 4, 60000); }, "'hmtx' table is too short"},
      {"an em of zero", [](Bytes& b) { put16(b, table_of(b, "head") + 18, 0); }, "em of 0 units"},
      {"an unknown location format", [](Bytes& b) { put16(b, table_of(b, "head") + 50, 7); }, "unknown format 7"},
      {"a glyph beyond its table", [](Bytes& b) { put16(b, table_of(b, "loca") + 4, 0xffff); }, "lies outside its table"},
      {"a character map past the end",
       [](Bytes& b) {
         const std::size_t cmap = table_of(b, "cmap");
         // Each 8-byte encoding record starts at cmap + 4 and keeps its subtable offset in its
         // last 4 bytes, hence cmap + 8 + 8 * i. All records are spoiled, so it does not matter
         // which one the check picks.
         for (std::size_t i = 0, n = std::size_t{b[cmap + 2]} << 8 | b[cmap + 3]; i < n; ++i) put32(b, cmap + 8 + 8 * i, 0x7fff0000);
       },
       "character map"},
      {"not a font", [](Bytes& b) { std::memcpy(&b[0], "GIF8", 4); }, "not a TrueType font"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's damage out of the next.
    Bytes font = seed;
    c.damage(font);
    EXPECT_NE(refusal(font).find(c.reason), std::string::npos) << c.name << ": " << refusal(font);
  }
}

TEST(FontFile, FilesThatAreNoUsableFontAreOneLine) {
  struct Case {
    std::filesystem::path path;
    const char* reason;
  };
  const auto truncated = kestrin::scratch_path("truncated.ttf");
  Bytes cut = read_bytes(kLiberation / "LiberationSans-Regular.ttf");
  cut.resize(cut.size() / 2);
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // Face::open reads them.
  std::ofstream(truncated, std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  const Case cases[] = {
      {"/nonexistent.ttf", "cannot read font /nonexistent.ttf"},
      {"/dev/zero", "font /dev/zero is larger than"},
      {truncated, "lies outside"},
  };
  // /dev/zero has no end, so its case finishes only because reading stops at a size limit. The
  // checks are EXPECT, not ASSERT, so that a failure still reaches the removal of the scratch
  // file.
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(kestrin::render::Face::open(c.path, &why), nullptr) << c.path;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.path << ": " << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
  }
  std::filesystem::remove(truncated);
}

} // namespace
