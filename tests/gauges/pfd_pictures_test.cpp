// The primary flight display's bitmaps as the module carries them: every
// picture at its size, mask windows in (1,1,1) where the display shows its
// moving pictures, black outside them, and the fixed symbols, scales and
// colours at the pixels the gauge's geometry puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <variant>

#include "loader/dib.h"
#include "support/module_harness.h"

namespace kestrin {
// Failures name colours as numbers.
static std::ostream& operator<<(std::ostream& os, RgbPixel p) {
  // Being in namespace kestrin lets argument-dependent lookup find this operator from inside
  // GoogleTest's printing templates. The int casts matter if a channel is a character-sized type,
  // which a stream would otherwise write as a character.
  return os << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << ")";
}
} // namespace kestrin

namespace {

using kestrin::DibImage;
using kestrin::RgbPixel;
using kestrin::testing::ModuleHarness;

constexpr RgbPixel kBlack{0, 0, 0};
// Differs from kBlack by one in each channel, so the two look alike on a screen and only an exact
// comparison tells a mask window from plain black.
constexpr RgbPixel kWindow{1, 1, 1};
constexpr RgbPixel kWhite{255, 255, 255};
constexpr RgbPixel kRed{255, 0, 0};

// Holds the decoded bitmaps for the whole suite, keyed by resource id. The tests only read them,
// so one decoding serves them all and the order of the tests does not matter.
class PfdPictures : public ::testing::Test {
protected:
  // GoogleTest runs this once, before the suite's first test. The harness is local and gone on
  // return, so the tests rely on the DibImage objects stored in the map. A failed ASSERT leaves
  // the function at once, and the ids after it stay missing from the map.
  static void SetUpTestSuite() {
    ModuleHarness m("pfd");
    for (int id : m.module().bitmap_ids()) {
      auto packed = m.module().bitmap(id);
      ASSERT_TRUE(packed.has_value()) << id;
      auto decoded = kestrin::decode_dib(*packed);
      // The error text is fetched only when the assertion fails, because the streamed part belongs
      // to the macro's failure branch. After a good decode the variant holds a DibImage, and
      // std::get<std::string> would throw.
      ASSERT_TRUE(std::holds_alternative<DibImage>(decoded)) << id << ": " << std::get<std::string>(decoded);
      pictures()[id] = std::get<DibImage>(decoded);
    }
  }
  // The map is built on the first call, and returning a reference lets SetUpTestSuite fill the
  // same map that the tests read.
  static std::map<int, DibImage>& pictures() {
    static std::map<int, DibImage> all;
    return all;
  }
  // Pixels lie row by row from the top, so (120, 120) in the 180-wide bitmap 4608 is entry 120 *
  // 180 + 120 = 21720. Callers must keep x and y inside the picture: an x equal to the width would
  // land in the next row. An id missing from the map throws.
  static RgbPixel at(int id, int x, int y) {
    const DibImage& p = pictures().at(id);
    return p.pixels[static_cast<std::size_t>(y) * p.width + x];
  }
};

TEST_F(PfdPictures, EveryBitmapAtItsSize) {
  const struct {
    int id, width, height;
  } sizes[] = {{256, 331, 396},   {4608, 180, 180},  {4609, 256, 396},  {5120, 74, 16},    {5632, 34, 435},
               {5633, 34, 180},   {5888, 180, 180},  {5889, 248, 397},  {6144, 180, 180},  {6145, 248, 397},
               {8192, 12, 265},   {8193, 12, 43},    {8704, 12, 265},   {8705, 12, 43},    {9216, 14, 24},
               {9728, 38, 8},     {10240, 180, 180}, {10241, 248, 397}, {12288, 300, 300}, {12289, 252, 237},
               {12800, 39, 1012}, {12801, 44, 181},  {13312, 180, 180}, {13313, 248, 397}};
  // With the lookup in the loop this pins the exact set of ids: an extra bitmap breaks the total,
  // and a renumbered one breaks the lookup even though the total still fits.
  EXPECT_EQ(pictures().size(), std::size(sizes));
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.id);
    // Fatal, because pictures().at below would throw for a missing id.
    ASSERT_EQ(pictures().count(s.id), 1u);
    const DibImage& p = pictures().at(s.id);
    EXPECT_EQ(p.width, s.width);
    EXPECT_EQ(p.height, s.height);
    EXPECT_EQ(p.bits_per_pixel, 8);
  }
}

// Single pixels where the gauge's geometry fixes what is drawn.
struct Probe {
  // Coordinates are the bitmap's own, counted from its top left corner, not positions on the
  // gauge.
  int id, x, y;
  RgbPixel colour;
  const char* what;
};

// clang-format off
const Probe kProbes[] = {
  // Attitude window: the square from (63, 47) to (243, 227), roll scale and aircraft symbol over it.
  {12289,  63,  47, kWindow, "window corner"},          {12289, 243, 227, kWindow, "window corner"},
  {12289,  62, 100, kBlack,  "left of the window"},     {12289, 244, 100, kBlack,  "right of the window"},
  {12289, 100,  46, kBlack,  "above the window"},       {12289, 100, 228, kBlack,  "below the window"},
  {12289,  63, 137, kWhite,  "90-degree mark"},         {12289,  76, 137, kWhite,  "90-degree mark"},
  {12289, 230, 137, kWhite,  "90-degree mark"},         {12289, 243, 137, kWhite,  "90-degree mark"},
  {12289, 153, 139, kWhite,  "aircraft symbol apex"},   {12289, 109, 159, kWhite,  "left wing tip"},
  {12289, 198, 159, kWhite,  "right wing tip"},         {12289, 153, 150, kWindow, "below the chevron"},
  {12289, 153, 100, kWindow, "sphere centre area"},
  // Attitude sphere: sky, horizon on row 150, ground, the 10-degree bars 25.5 pixels out.
  {12288,   0,   0, {47, 172, 200}, "sky"},           {12288, 299, 149, {47, 172, 200}, "sky"},
  {12288,   0, 150, kWhite,  "horizon"},              {12288, 299, 150, kWhite,  "horizon"},
  {12288,   0, 151, {114, 84, 30}, "ground"},         {12288, 299, 299, {114, 84, 30}, "ground"},
  {12288, 142, 125, kWhite,  "10 degrees up"},        {12288, 142, 176, kWhite,  "10 degrees down"},
  {12288, 150, 128, {47, 172, 200}, "between bars"},
  // Compass rose and its window.
  {4608,    0,   0, kBlack,  "outside the disc"},     {4608,  120, 120, {16, 16, 16}, "disc"},
  {4608,   89,  89, kWhite,  "centre dot"},           {4608,   89,   2, kWhite,  "north tick"},
  {4609,  153, 345, kWindow, "window centre"},        {4609,  153, 256, kWindow, "top of the window"},
  {4609,  153, 252, kBlack,  "above the window"},     {4609,  153, 395, kWindow, "cut by the lower edge"},
  {4609,  147, 237, kWhite,  "lubber mark"},          {4609,  160, 237, kWhite,  "lubber mark"},
  {4609,  153, 243, kBlack,  "inside the hollow lubber mark"},
  {4609,   82, 274, kWhite,  "left 45-degree mark"},  {4609,  226, 272, kWhite,  "right 45-degree mark"},
  // The compass pointers' window: round top about (154, 328), straight sides x 61 to 247.
  {5889,  154, 236, kWindow, "top of the window"},    {5889,  154, 233, kBlack,  "above the window"},
  {5889,   61, 396, kWindow, "lower left"},           {5889,  247, 396, kWindow, "lower right"},
  {5889,   62, 300, kBlack,  "outside the round top"},{5889,   60, 380, kBlack,  "left of the side"},
  {10241, 152, 334, kWhite,  "aircraft nose"},        {10241, 142, 347, kWhite,  "left wing"},
  {10241, 163, 347, kWhite,  "right wing"},           {10241, 120, 347, kWindow, "window"},
  // Pointers.
  {5888,   90,  40, kWhite,  "course arrow head"},    {5888,   90,  60, kWhite,  "shaft"},
  {5888,   90, 130, kWhite,  "tail"},                 {5888,   90, 100, kBlack,  "gap for the deviation bar"},
  {5888,  107,  89, kWhite,  "deviation dot"},        {5888,   71,  89, kWhite,  "deviation dot"},
  {5888,  127,  89, kWhite,  "outer deviation dot"},  {5888,   51,  89, kWhite,  "outer deviation dot"},
  {6144,   90,  68, kWhite,  "deviation bar top"},    {6144,   90, 111, kWhite,  "deviation bar bottom"},
  {6144,   90,  66, kBlack,  "above the bar"},
  {10240,  83,   1, kRed,  "bug"},                  {10240,  95,   1, kRed,  "bug"},
  {10240,  89,   1, kBlack,  "notch"},                {10240,  89,   5, kRed,  "bug"},
  {10240,  89,   8, kBlack,  "below the bug"},
  {13312,  90,  40, {255, 255, 0}, "bearing head"},   {13312,  90, 140, {255, 255, 0}, "bearing shaft"},
  {13312,  90, 150, kBlack,  "below the bearing pointer"},
  {5120,    0,  10, kWhite,  "mark at the pivot"},    {5120,   61,  10, kWhite,  "triangle base"},
  {5120,   65,  10, kBlack,  "hollow triangle"},      {5120,   30,  10, kBlack,  "between"},
  {9728,   20,   6, {0, 255, 0}, "needle shaft"},     {9728,   35,   6, {0, 255, 0}, "needle head"},
  {9728,   10,   6, kBlack,  "inner half empty"},
  {9216,    0,  12, {255, 0, 255}, "diamond left"},   {9216,    7,   1, {255, 0, 255}, "diamond top"},
  {9216,    7,  12, kBlack,  "hollow diamond"},
  // Tapes and their windows.
  {5633,   10,  50, kWindow, "tape window"},          {5633,   10,  77, kWhite,  "readout box"},
  {5633,   10, 102, kWhite,  "readout box"},          {5633,   10,  90, kWindow, "inside the box"},
  {5632,    1,  13, kWhite,  "000 tick"},             {5632,    1, 423, kWhite,  "lower 000 tick"},
  {5632,    1, 218, kWhite,  "500 tick"},
  {12800,  29, 923, kWhite,  "00 tick"},              {12800,  29,  39, kWhite,  "360 tick"},
  {12800,  35,   2, kRed,  "barber pole"},          {12800,  35,   8, kWhite,  "barber pole"},
  {12800,  35, 170, {56, 56, 60}, "below the pole"},
  {12801,  10,  50, kWindow, "speed window"},         {12801,  31,  10, kWhite,  "speed line"},
  {12801,  36,  92, kWhite,  "speed index"},          {12801,  43,  92, kWhite,  "speed index bar"},
  // Drum windows.
  {8193,    6,  20, kWindow, "drum window"},          {8193,    6,   3, kWhite,  "box top"},
  {8193,    6,  40, kWhite,  "box bottom"},           {8193,    6,   0, kBlack,  "outside the box"},
  {8705,    3,  20, kWindow, "drum window"},          {8705,   11,  20, kWindow, "box opens to the tape"},
  {8705,    3,   3, kWhite,  "box top"},              {8705,    3,  40, kWhite,  "box bottom"},
  {8705,   11,   2, kBlack,  "corner cut off"},       {8705,   11,  41, kBlack,  "corner cut off"},
  // Background: glide-slope marks, the faint line, the vertical speed scale.
  {256,   250,  49, kWhite,  "outer glide-slope mark"}, {256, 262,  54, kWhite,  "outer glide-slope mark"},
  {256,   256,  51, kBlack,  "hollow mark"},          {256,   262, 227, kWhite,  "lower outer mark"},
  {256,   255,  93, kWhite,  "inner mark"},           {256,   262, 182, kWhite,  "lower inner mark"},
  {256,   243,  49, {16, 16, 16}, "faint line"},      {256,   244, 108, {16, 16, 16}, "faint line"},
  {256,   266, 331, kWhite,  "zero tick"},            {256,   311, 285, kWhite,  "tick straight up"},
  {256,   311, 377, kWhite,  "tick straight down"},   {256,   290, 331, kBlack,  "inside the scale"},
};
// clang-format on

TEST_F(PfdPictures, GeometryAndColoursAtTheirPixels) {
  // The check is non-fatal, so one run lists every wrong pixel, and the trace adds the place and
  // the description that a bare colour mismatch would lack.
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(testing::Message() << p.id << " (" << p.x << ", " << p.y << "): " << p.what);
    EXPECT_EQ(at(p.id, p.x, p.y), p.colour);
  }
}

TEST_F(PfdPictures, BackgroundIsBlackOutsideItsScales) {
  struct Box {
    // Both corners belong to the box.
    int x0, y0, x1, y1;
  };
  // In order: the glide-slope marks, the two-column faint line to their left, and the vertical
  // speed scale. The probes at (250, 49) and (262, 227) are corners of the first box, so a mark
  // moved outwards needs its box moved too.
  const Box scales[] = {{250, 49, 262, 227}, {243, 49, 244, 108}, {258, 265, 330, 395}};
  const DibImage& p = pictures().at(256);
  // Counting gives one failure with a total, where a check per pixel could print up to 331 * 396 =
  // 131076 messages.
  int stray = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      bool inside = false;
      // The boxes may overlap or leave space between them; a pixel is exempt as soon as one box
      // holds it. For example (262, 227) is exempt through the first box, while (263, 227) lies in
      // none and must be black.
      for (const Box& b : scales) inside = inside || (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1);
      if (!inside && !(at(256, x, y) == kBlack)) ++stray;
    }
  EXPECT_EQ(stray, 0);
}

TEST_F(PfdPictures, DrumDigitsStand22PixelsApartWithGapsBetween) {
  for (int id : {8192, 8704}) {
    SCOPED_TRACE(id);
    // Scans the full 12-pixel width of the strip and stops at the first pixel that is not black,
    // so any colour counts as ink.
    auto row_has_ink = [&](int y) {
      for (int x = 0; x < 12; ++x)
        if (!(at(id, x, y) == kBlack)) return true;
      return false;
    };
    // Digit i covers rows -9 + 22 i to 9 + 22 i; three empty rows between digits.
    for (int i = 0; i <= 12; ++i) {
      // The middle row of digit i is 22 i, which runs from 0 to 264 for i from 0 to 12. Those are
      // the first and last rows of the 265-row strip, so the end digits are cut in half and top is
      // -9 for the first.
      const int top = -9 + 22 * i;
      SCOPED_TRACE(i);
      EXPECT_TRUE(row_has_ink(std::clamp(top + 9, 0, 264))) << "the digit's middle row";
      // A digit is 19 rows high, so its gap starts at top + 19. For i = 0 that gives rows 10 to
      // 12, and digit 1 starts at row 13. After the last digit the gap would start at 274, past
      // the strip, so the loop does not run.
      for (int gap = top + 19; gap <= top + 21 && gap <= 264; ++gap) EXPECT_FALSE(row_has_ink(gap)) << "row " << gap;
    }
  }
  EXPECT_EQ(pictures().at(8192).pixels, pictures().at(8704).pixels) << "both drums carry the same strip";
}

TEST_F(PfdPictures, ThePointerWindowsAreOneWindow) {
  // Compares whole pixel arrays, so a single changed pixel in one window fails. An edit to the
  // window of one pointer therefore has to be made in the others as well.
  EXPECT_EQ(pictures().at(5889).pixels, pictures().at(6145).pixels);
  EXPECT_EQ(pictures().at(5889).pixels, pictures().at(13313).pixels);
  // The heading bug's window is the same with the aircraft symbol over it.
  int differing = 0;
  // Walks both pictures with one index, which needs them to have the same dimensions;
  // EveryBitmapAtItsSize expects 248 by 397 for each.
  for (std::size_t i = 0; i < pictures().at(5889).pixels.size(); ++i)
    if (!(pictures().at(5889).pixels[i] == pictures().at(10241).pixels[i])) {
      ++differing;
      // A difference is accepted only where the symbol's white covers the window picture, so a
      // shifted window edge, which would show black or (1,1,1), still fails.
      EXPECT_EQ(pictures().at(10241).pixels[i], kWhite);
    }
  // Without a lower bound, a picture with the aircraft symbol left out would match the plain
  // window everywhere and pass.
  EXPECT_GT(differing, 100);
}

} // namespace
