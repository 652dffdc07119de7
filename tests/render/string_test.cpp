// Strings: the text in text_color (0x00BBGGRR) from the element's position,
// no background, clipped to its box and to the gauge, in a TrueType face
// found by the font name and sized to the box.
#include "drawing_fixture.h"

#include <filesystem>

#include "support/scratch_path.h"

namespace kestrin::render::testing {
namespace {

constexpr UINT32 kRedColorref = 0x000000FF; // 0x00BBGGRR

struct Ink {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1; // bounds of pixels that are not the underlay
  int pixels = 0;
};
Ink ink_of(const Image& image, Pixel underlay) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (image.at(x, y) == underlay) continue;
      ++ink.pixels;
      ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y);
      ink.x1 = std::max(ink.x1, x + 1), ink.y1 = std::max(ink.y1, y + 1);
    }
  return ink;
}

struct OneString {
  SyntheticGauge gauge{60, 30};
  OneString(PIXPOINT at, int size_x, int size_y, std::string text, const char* font = "Arial") {
    gauge.add_string(at, size_x, size_y, kRedColorref, font);
    gauge.set_text(1, std::move(text));
  }
};

TEST(String, DrawsInItsColourFromItsPositionWithoutBackground) {
  OneString s({5, 4}, 40, 22, "HE");
  Drawing d;
  const Image image = d.draw(s.gauge, opaque(kGreen));
  const Ink ink = ink_of(image, opaque(kGreen));
  ASSERT_GT(ink.pixels, 20);
  EXPECT_GE(ink.x0, 5);
  EXPECT_LE(ink.x0, 8) << "the text starts at the left of its box";
  bool full = false;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const Pixel p = image.at(x, y);
      ASSERT_EQ(blue(p), 0u) << "red is the low byte of the colour word";
      // Red over green, nothing else: the two always add up to the full channel.
      ASSERT_NEAR(static_cast<int>(red(p) + green(p)), 255, 2) << x << "," << y;
      full = full || p == opaque(kRed);
    }
  EXPECT_TRUE(full) << "the stems are drawn in the text colour itself";
}

TEST(String, TheFontSizeFitsTheBox) {
  for (const int height : {22, 24, 26}) {
    OneString s({0, 2}, 60, height, "HH");
    Drawing d;
    const Ink ink = ink_of(d.draw(s.gauge), 0);
    EXPECT_GE(ink.y0, 2) << height;
    EXPECT_LE(ink.y1, 2 + height) << height;
    EXPECT_NEAR(ink.y1 - ink.y0, 0.75 * 0.688 * height, 2.0) << "capital height, with its anti-aliased edges, for box " << height;
  }
}

TEST(String, IsClippedToItsBoxAndToTheGauge) {
  struct Case {
    PIXPOINT at;
    int size_x;
    int right; // no ink at or beyond this column
  };
  const Case cases[] = {
      {{2, 2}, 20, 22}, // the box
      {{22, 2}, 40, 60}, // a box that runs two pixels past the gauge's right edge, as the gauges' boxes do
  };
  for (const Case& c : cases) {
    OneString s(c.at, c.size_x, 22, "WWWWWWWWWWWWWWWWWWWW");
    Image canvas(80, 30);
    Drawing d;
    draw_gauge(s.gauge.view(), Target{&canvas, 0, 0, canvas.bounds()}, d.context);
    const Ink ink = ink_of(canvas, 0);
    EXPECT_GT(ink.pixels, 0);
    EXPECT_EQ(ink.x1, c.right) << "clipped at " << c.right;
  }
}

TEST(String, TheFontNameChoosesTheFace) {
  FontLibrary fonts;
  Face* sans = fonts.face("Arial", 500);
  Face* mono = fonts.face("Courier New", 500);
  Face* bold = fonts.face("Arial", 700);
  ASSERT_TRUE(sans && mono && bold);
  EXPECT_NE(sans->advance("iii", 22), sans->advance("MMM", 22));
  EXPECT_EQ(mono->advance("iii", 22), mono->advance("MMM", 22)) << "Courier New is drawn monospaced";
  EXPECT_NE(sans->path(), bold->path()) << "weight 700 is bold";
  EXPECT_EQ(fonts.face("Some Font Nobody Has", 500)->path(), sans->path()) << "a name it does not know: Liberation Sans";
}

TEST(String, WithoutAFontNothingIsDrawnItIsReportedOnceAndTheRestDraws) {
  SyntheticGauge gauge(20, 20);
  gauge.add_static_image(256, {0, 0});
  gauge.add_string({0, 0}, 20, 22, kRedColorref);
  gauge.add_filled_bitmap(256, 20, 20, kGreen);
  gauge.set_text(2, "HH");
  std::vector<std::string> reports;
  DrawContext context("/nonexistent/font.ttf", [&](const std::string& line) { reports.push_back(line); });
  Image canvas(20, 20);
  for (int i = 0; i < 2; ++i) draw_gauge(gauge.view(), Target{&canvas, 0, 0, canvas.bounds()}, context);
  EXPECT_EQ(ink_of(canvas, opaque(kGreen)).pixels, 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("no TrueType font for 'Arial'"), std::string::npos) << reports[0];
}

TEST(String, ABoxOfAbsurdHeightDrawsWithoutHugeGlyphs) {
  // Glyphs for a million-pixel box would take gigabytes; the face is held at the size of a 512-pixel box.
  SyntheticGauge gauge(400, 600);
  gauge.add_string({0, 0}, 400, 1000000, kRedColorref);
  gauge.set_text(1, "H");
  Drawing d;
  const Ink ink = ink_of(d.draw(gauge), 0);
  EXPECT_NEAR(ink.y1 - ink.y0, 0.75 * 0.688 * 512, 3) << "the capital height of Liberation Sans at that size";
}

TEST(String, AGivenFontFileIsUsedForEveryString) {
  const std::string mono = "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf";
  FontLibrary fonts(mono);
  EXPECT_EQ(fonts.face("Arial", 500)->path(), mono);
  EXPECT_EQ(fonts.face("Times New Roman", 700)->path(), mono);
}

// A workbench unpacked without the build finds the faces in the folders it
// is given (the one beside the program) before the system's: each case a
// folder holding some of the files, and where each request is then served from.
TEST(String, TheFacesAreLookedForInTheGivenFoldersFirst) {
  namespace fs = std::filesystem;
  const fs::path system = "/usr/share/fonts/truetype/liberation";
  const fs::path beside = scratch_path("fonts-beside");
  struct Case {
    const char* font;
    int weight;
    const char* file;
    bool beside;
  } cases[] = {
      {"Arial", 400, "LiberationSans-Regular.ttf", true},
      {"Arial", 700, "LiberationSans-Bold.ttf", false}, // not in the folder: the system's
      {"Courier New", 400, "LiberationMono-Regular.ttf", true},
      {"Times New Roman", 400, "LiberationSerif-Regular.ttf", false},
  };
  fs::remove_all(beside);
  fs::create_directories(beside);
  for (const Case& c : cases)
    if (c.beside) fs::copy_file(system / c.file, beside / c.file);
  FontLibrary fonts({}, {}, {beside});
  for (const Case& c : cases) {
    Face* face = fonts.face(c.font, c.weight);
    ASSERT_NE(face, nullptr) << c.font;
    EXPECT_EQ(face->path(), (c.beside ? beside : system) / c.file) << c.font << " " << c.weight;
  }
  fs::remove_all(beside);
}

} // namespace
} // namespace kestrin::render::testing
