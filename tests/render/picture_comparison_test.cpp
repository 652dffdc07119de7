// Pictures compared as a viewer sees them: channel by channel within each
// channel's tolerance, a limit on how many pixels may differ beyond it, the
// first differing pixel and the box around them all named, sizes that differ
// never agreeing; and the pictures a report shows of it.
#include <gtest/gtest.h>

#include "render/picture_comparison.h"

namespace kestrin::render {
namespace {

// Runs small hand-made pictures through compare_pictures and checks the verdict, the counts and
// the places it returns. Most start as a 6 by 4 opaque grey, with a few pixels overwritten to make
// the actual picture and none for the expected one. The comparison then goes to describe for its
// wording, while difference_picture takes the two pictures themselves and its result feeds
// magnified.
Image grey_with(std::initializer_list<std::pair<std::pair<int, int>, Pixel>> changes) {
  Image image(6, 4, pixel(100, 100, 100));
  for (const auto& [at, p] : changes) image.set(at.first, at.second, p);
  return image;
}

TEST(PictureComparison, ChannelsWithinTheirToleranceAndPixelsWithinTheLimit) {
  const Image expected = grey_with({});
  // Tolerances run red, green, blue, alpha; the last number is how many pixels may exceed them.
  const PictureLimits strict{{3, 3, 3, 3}, 0};
  struct Case {
    const char* what;
    Image actual;
    PictureLimits limits;
    bool agrees;
    int differing;
  };
  // A tolerance includes its own value: 103 against 100 passes at 3, 104 does not.
  const Case cases[] = {
      {"the same", grey_with({}), strict, true, 0},
      {"3 off in red", grey_with({{{1, 1}, pixel(103, 100, 100)}}), strict, true, 0},
      {"4 off in red", grey_with({{{1, 1}, pixel(104, 100, 100)}}), strict, false, 1},
      {"4 off in alpha", grey_with({{{1, 1}, pixel(100, 100, 100, 251)}}), strict, false, 1},
      {"red may differ more", grey_with({{{1, 1}, pixel(108, 100, 100)}}), {{10, 0, 0, 0}, 0}, true, 0},
      {"green may not", grey_with({{{1, 1}, pixel(100, 101, 100)}}), {{10, 0, 0, 0}, 0}, false, 1},
      {"two pixels, two may", grey_with({{{0, 0}, pixel(0, 0, 0)}, {{5, 3}, pixel(255, 0, 0)}}), {{3, 3, 3, 3}, 2}, true, 2},
      {"two pixels, one may",
       grey_with({{{0, 0}, pixel(0, 0, 0)}, {{5, 3}, pixel(255, 0, 0)}}),
       {{3, 3, 3, 3}, 1},
       false,
       2},
  };
  for (const Case& c : cases) {
    const PictureComparison r = compare_pictures(c.actual, expected, c.limits);
    EXPECT_EQ(r.agrees, c.agrees) << c.what;
    // The count is kept even when the limit forgives it: two pixels with two allowed agree, yet
    // differing is 2.
    EXPECT_EQ(r.differing, c.differing) << c.what;
  }
}

TEST(PictureComparison, TheFirstDifferingPixelAndTheBoxAroundThemAllAreNamed) {
  const Image actual = grey_with({{{4, 1}, pixel(200, 0, 0)}, {{1, 2}, pixel(0, 0, 250)}});
  const PictureLimits limits{{3, 3, 3, 3}, 0};
  const PictureComparison c = compare_pictures(actual, grey_with({}), limits);
  EXPECT_EQ(c.first_x, 4);
  EXPECT_EQ(c.first_y, 1) << "row by row: (4, 1) comes before (1, 2)";
  // Right and bottom lie one past the last pixel: columns 1 to 4 and rows 1 to 2 give 5 and 3.
  EXPECT_EQ(c.bounds, (Rect{1, 1, 5, 3}));
  // Taken over all differing pixels, not the first: blue 250 against 100 at (1, 2).
  EXPECT_EQ(c.largest, 150);
  EXPECT_EQ(describe(c, limits),
            "2 pixels differ by more than 3; first at (4, 1): actual (200, 0, 0, 255), expected (100, 100, 100, 255)");
  // Unequal tolerances are named by channel, and a limit above zero adds the count allowed.
  EXPECT_EQ(describe(c, {{3, 5, 3, 3}, 1}, "golden"),
            "2 pixels differ by more than red 3, green 5, blue 3, alpha 3 (1 may); first at (4, 1): actual (200, 0, 0, "
            "255), golden (100, 100, 100, 255)");
}

TEST(PictureComparison, PicturesOfAnotherSizeNeverAgree) {
  // Limits this loose forgive any pixel, so only the size can cause the refusal.
  const PictureComparison c = compare_pictures(Image(6, 5), grey_with({}), {{255, 255, 255, 255}, 1000});
  EXPECT_FALSE(c.agrees);
  EXPECT_EQ(describe(c, {}), "size 6 x 5 differs from the expected picture's 6 x 4");
}

TEST(PictureComparison, ColoursAreComparedStraightAsAPngHoldsThem) {
  // Half transparent: premultiplied words 1 apart, straight colours 2 apart; a quarter: 4 apart.
  const Image half_a(1, 1, pixel(50, 0, 0, 128)), half_b(1, 1, pixel(51, 0, 0, 128));
  // 20 x 255 / 64 rounds to 80 and 21 x 255 / 64 to 84, beyond the tolerance of 3.
  const Image quarter_a(1, 1, pixel(20, 0, 0, 64)), quarter_b(1, 1, pixel(21, 0, 0, 64));
  const PictureLimits limits{{3, 3, 3, 3}, 0};
  EXPECT_TRUE(compare_pictures(half_a, half_b, limits).agrees);
  EXPECT_FALSE(compare_pictures(quarter_a, quarter_b, limits).agrees);
}

TEST(PictureComparison, TheDifferenceIsRedOverTheActualPictureInGreyAndMagnifiesInSquares) {
  const Image actual = grey_with({{{2, 1}, pixel(255, 255, 255)}});
  const Image diff = difference_picture(actual, grey_with({}), {3, 3, 3, 3});
  EXPECT_GT(red(diff.at(2, 1)), 200u);
  EXPECT_EQ(green(diff.at(2, 1)), 0u);
  EXPECT_EQ(red(diff.at(0, 0)), green(diff.at(0, 0))) << "grey where the pictures agree";
  // Columns 1 and 2 of row 1, each pixel becoming a 3 by 3 square.
  const Image big = magnified(diff, Rect{1, 1, 3, 2}, 3);
  // Stops here on a wrong size, before the loop reads pixels that would not exist.
  ASSERT_EQ(big.width(), 6);
  ASSERT_EQ(big.height(), 3);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(big.at(0, y), diff.at(1, 1));
    EXPECT_EQ(big.at(3, y), diff.at(2, 1));
    EXPECT_EQ(big.at(5, y), diff.at(2, 1));
  }
}

} // namespace
} // namespace kestrin::render
