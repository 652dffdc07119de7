// The PNG writer: every chunk's check sum holds, the zlib stream inflates to
// the rows it was made from, and the picture reads back as it was drawn,
// for panels of flat colour, partly covered pictures, noise, a single pixel
// and rows too long for a match one row up.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "render/image.h"
#include "support/scratch_path.h"

namespace kestrin::render::testing {
namespace {

std::uint32_t be32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// The rows as the file should hold them: a filter byte 0, then RGB (an opaque picture) or straight RGBA.
std::vector<std::uint8_t> expected_rows(const Image& image, bool opaque) {
  const std::vector<std::uint8_t> rgba = straight_rgba(image);
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < image.height(); ++y) {
    rows.push_back(0);
    for (int x = 0; x < image.width(); ++x)
      for (int c = 0; c < (opaque ? 3 : 4); ++c) rows.push_back(rgba[(static_cast<std::size_t>(y) * image.width() + x) * 4 + c]);
  }
  return rows;
}

struct Case {
  const char* name;
  Image image;
  bool opaque;
};

std::vector<Case> cases() {
  std::mt19937 random(5);
  std::vector<Case> c;
  Image panel(120, 40, pixel(60, 64, 69));
  panel.fill(Rect{10, 5, 70, 30}, pixel(6, 7, 9));
  for (int x = 20; x < 60; x += 3) panel.set(x, 12, pixel(255, 255, 255));
  c.push_back({"flat panel", panel, true});
  Image soft(33, 17);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 33; ++x) {
      const unsigned a = (x * 8) % 256;
      soft.set(x, y, pixel(200 * a / 255, 100 * a / 255, 50 * a / 255, a));
    }
  c.push_back({"partly covered", soft, false});
  Image noise(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) noise.set(x, y, pixel(random() % 256, random() % 256, random() % 256));
  c.push_back({"noise", noise, true});
  c.push_back({"one pixel", Image(1, 1, pixel(1, 2, 3)), true});
  c.push_back({"transparent", Image(5, 3), false});
  // 8200 RGBA pixels make a row longer than deflate reaches back.
  Image wide(8200, 3, pixel(9, 9, 9, 9));
  wide.fill(Rect{4000, 1, 4100, 3}, pixel(0, 0, 0, 0));
  c.push_back({"wide", wide, false});
  return c;
}

TEST(Png, ChunksHoldAndTheStreamInflatesToTheRows) {
  for (const Case& t : cases()) {
    const std::string png = encode_png(t.image);
    ASSERT_GE(png.size(), 8u) << t.name;
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << t.name;
    std::string idat, types;
    for (std::size_t at = 8; at < png.size();) {
      ASSERT_LE(at + 12, png.size()) << t.name;
      const std::uint32_t size = be32(png, at);
      ASSERT_LE(at + 12 + size, png.size()) << t.name;
      const auto* bytes = reinterpret_cast<const Bytef*>(png.data() + at + 4);
      EXPECT_EQ(crc32(0, bytes, size + 4), be32(png, at + 8 + size)) << t.name << ": chunk " << png.substr(at + 4, 4);
      const std::string type = png.substr(at + 4, 4);
      types += type + " ";
      if (type == "IHDR") {
        EXPECT_EQ(be32(png, at + 8), static_cast<std::uint32_t>(t.image.width())) << t.name;
        EXPECT_EQ(be32(png, at + 12), static_cast<std::uint32_t>(t.image.height())) << t.name;
        EXPECT_EQ(png[at + 17], t.opaque ? 2 : 6) << t.name << ": colour type";
      }
      if (type == "IDAT") idat += png.substr(at + 8, size);
      at += 12 + size;
    }
    EXPECT_EQ(types, "IHDR IDAT IEND ") << t.name;
    const std::vector<std::uint8_t> rows = expected_rows(t.image, t.opaque);
    std::vector<std::uint8_t> inflated(rows.size() + 1);
    uLongf size = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())),
              Z_OK)
        << t.name;
    inflated.resize(size);
    EXPECT_EQ(inflated, rows) << t.name;
  }
}

// Rows of many shapes and lengths (around each vector's width, and long
// enough for runs longer than a match), every path the processor offers: the
// same bytes as the plain path, and the stream inflates to the rows.
TEST(Png, EveryVectorPathWritesThePlainPathsBytes) {
  std::mt19937 random(17);
  auto noise = [&](unsigned a) { return pixel(random() % (a + 1), random() % (a + 1), random() % (a + 1), a); };
  const struct {
    const char* name;
    bool opaque;
    std::function<Pixel(int x, int y)> at;
  } shapes[] = {
      {"opaque noise", true, [&](int, int) { return noise(255); }},
      {"opaque stripes", true, [](int x, int y) { return (x / 3 + y / 2) % 2 ? pixel(10, 20, 30) : pixel(10, 20, 31); }},
      {"opaque flat with a dot", true, [](int x, int y) { return x == 5 + y ? pixel(1, 1, 1) : pixel(90, 90, 90); }},
      {"transparent", false, [](int, int) { return Pixel{0}; }},
      {"mixed cover", false,
       [&](int x, int y) { return (x + y) % 5 == 0 ? Pixel{0} : (x % 3 ? pixel(20, 40, 60) : noise(random() % 256)); }},
      {"opaque but its last pixel", false, [](int, int) { return pixel(7, 8, 9); }},
  };
  const int widths[] = {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 86, 87, 129, 1100};
  for (const auto& shape : shapes)
    for (const int width : widths) {
      Image image(width, 5);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < width; ++x) image.set(x, y, shape.at(x, y));
      if (std::string(shape.name) == "opaque but its last pixel") image.set(width - 1, 4, pixel(1, 1, 1, 128));
      const std::string what = std::string(shape.name) + ", " + std::to_string(width) + " wide";
      const std::string plain = encode_png(image, VectorLevel::scalar);
      ASSERT_GT(plain.size(), 33u) << what;
      EXPECT_EQ(plain[25], shape.opaque ? 2 : 6) << what << ": colour type";
      // The one IDAT chunk, from byte 33 (after the signature and IHDR) to the IEND chunk's 12 bytes.
      const std::string idat = plain.substr(41, plain.size() - 41 - 12 - 4);
      const std::vector<std::uint8_t> rows = expected_rows(image, shape.opaque);
      std::vector<std::uint8_t> inflated(rows.size() + 1);
      uLongf size = static_cast<uLongf>(inflated.size());
      ASSERT_EQ(
          uncompress(inflated.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())),
          Z_OK)
          << what;
      inflated.resize(size);
      EXPECT_EQ(inflated, rows) << what;
      for (VectorLevel l : {VectorLevel::sse2, VectorLevel::ssse3, VectorLevel::avx2})
        if (l <= processor_vector_level()) {
          EXPECT_EQ(encode_png(image, l), plain) << what << ", " << vector_level_name(l);
        }
    }
}

// Partly covered pixels come out as straight colour rounded to the nearest,
// for every alpha and every channel value (those over their alpha too, which
// are held at 255), on every path.
TEST(Png, PartlyCoveredPixelsAreDividedExactly) {
  Image image(256, 254);
  for (int a = 1; a < 255; ++a)
    for (int v = 0; v < 256; ++v) image.set(v, a - 1, pixel(v, 255 - v, v / 2, a));
  for (VectorLevel l : {VectorLevel::scalar, VectorLevel::sse2, VectorLevel::ssse3, VectorLevel::avx2}) {
    if (l > processor_vector_level()) continue;
    const std::string png = encode_png(image, l);
    const std::string idat = png.substr(41, png.size() - 41 - 12 - 4);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(254) * (256 * 4 + 1) + 1);
    uLongf size = static_cast<uLongf>(rows.size());
    ASSERT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())),
              Z_OK);
    ASSERT_EQ(size, rows.size() - 1);
    for (int a = 1; a < 255; ++a)
      for (int v = 0; v < 256; ++v) {
        const std::uint8_t* p = rows.data() + static_cast<std::size_t>(a - 1) * (256 * 4 + 1) + 1 + 4 * v;
        const int channels[3] = {v, 255 - v, v / 2};
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(p[c], std::min(255, (channels[c] * 255 + a / 2) / a))
              << vector_level_name(l) << ": channel " << c << " of " << channels[c] << " at alpha " << a;
        ASSERT_EQ(p[3], a);
      }
  }
}

TEST(Png, APictureReadsBackAsItWasDrawn) {
  const auto dir = scratch_path("png_test");
  std::filesystem::create_directories(dir);
  for (const Case& t : cases()) {
    const auto path = dir / "picture.png";
    ASSERT_FALSE(write_png(path, t.image)) << t.name;
    const auto back = read_png(path);
    ASSERT_TRUE(back) << t.name;
    // Partly covered pixels go through straight colour and back.
    const Image expected = image_from_straight_rgba(t.image.width(), t.image.height(), straight_rgba(t.image).data());
    ASSERT_EQ(back->width(), expected.width()) << t.name;
    ASSERT_EQ(back->height(), expected.height()) << t.name;
    for (int y = 0; y < expected.height(); ++y)
      ASSERT_EQ(std::memcmp(back->row(y), expected.row(y), static_cast<std::size_t>(expected.width()) * sizeof(Pixel)), 0)
          << t.name << ": row " << y;
  }
  std::filesystem::remove_all(dir);
}

TEST(Png, AnEmptyPictureIsNoFile) {
  EXPECT_EQ(encode_png(Image()), "");
  EXPECT_TRUE(write_png(scratch_path("empty.png"), Image()));
}

} // namespace
} // namespace kestrin::render::testing
