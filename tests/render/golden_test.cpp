// The golden-image check itself: a missing reference fails and is written
// only when a refresh is asked for, a match
// passes within the tolerance, a mismatch names its first differing pixel
// with both colours and leaves the actual picture and a difference picture
// in the output folder, never beside the references.
#include <gtest/gtest.h>

#include "render/image.h"
#include "support/golden.h"

namespace kestrin::testing {
namespace {

using render::Image;
using render::pixel;

// Each test gets a new fixture object and starts with neither folder present, so any file a test
// finds was put there by its own calls to compare_with_golden.
class GoldenCheck : public ::testing::Test {
protected:
  // One folder per test: ctest runs them side by side.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              (std::string("kestrin_golden_check_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Built from dir, so it must stay declared after it: members are initialised in order of
  // declaration.
  GoldenPlaces places{dir / "references", dir / "output"};
  // Clearing beforehand as well covers a run that was killed before TearDown; a leftover dial.png
  // would spoil the missing-reference test.
  void SetUp() override { std::filesystem::remove_all(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Two pictures from here differ at (3, 1) alone, so a test controls the size and the place of
  // the difference through one colour.
  static Image picture(render::Pixel at_3_1) {
    Image image(5, 3, pixel(10, 20, 30));
    image.set(3, 1, at_3_1);
    image.set(0, 0, 0); // a transparent pixel survives the round trip
    return image;
  }
};

TEST_F(GoldenCheck, AMissingReferenceFailsAndIsWrittenOnlyWhenAsked) {
  const GoldenResult missing = compare_with_golden("dial", picture(pixel(200, 0, 0)), places);
  EXPECT_EQ(missing.outcome, GoldenResult::mismatch);
  EXPECT_NE(missing.message.find("no golden image " + (places.references / "dial.png").string()), std::string::npos)
      << missing.message;
  EXPECT_FALSE(std::filesystem::exists(places.references / "dial.png")) << "the source tree is left alone";
  EXPECT_TRUE(std::filesystem::exists(places.output / "dial_actual.png"));

  // The tolerance is spelled out only to reach the last argument, which asks for the refresh. The
  // comparison after it leaves that out and must match, which shows that the written file reads
  // back as the same picture.
  const GoldenResult asked = compare_with_golden("dial", picture(pixel(200, 0, 0)), places, kGoldenTolerance, true);
  EXPECT_EQ(asked.outcome, GoldenResult::written);
  EXPECT_TRUE(std::filesystem::exists(places.references / "dial.png"));
  EXPECT_EQ(compare_with_golden("dial", picture(pixel(200, 0, 0)), places).outcome, GoldenResult::matched);
}

TEST_F(GoldenCheck, SmallDifferencesPassAndLargerOnesFailWithTheFirstPixelNamed) {
  compare_with_golden("dial", picture(pixel(200, 0, 0)), places, kGoldenTolerance, true);
  // Red 203 against 200 is a difference of 3 and passes. Below, (3, 1) is off by 100 and (4, 2) by
  // up to 80, so two pixels are counted, and the one in the upper row is named first.
  EXPECT_EQ(compare_with_golden("dial", picture(pixel(203, 0, 0)), places).outcome, GoldenResult::matched);
  Image worse = picture(pixel(100, 0, 0));
  worse.set(4, 2, pixel(90, 90, 90));
  const GoldenResult r = compare_with_golden("dial", worse, places);
  EXPECT_EQ(r.outcome, GoldenResult::mismatch);
  EXPECT_NE(r.message.find("first at (3, 1): actual (100, 0, 0, 255), golden (200, 0, 0, 255)"), std::string::npos)
      << r.message;
  EXPECT_NE(r.message.find("2 pixels differ"), std::string::npos) << r.message;
  EXPECT_TRUE(std::filesystem::exists(places.output / "dial_actual.png"));
  EXPECT_TRUE(std::filesystem::exists(places.output / "dial_diff.png"));
  EXPECT_FALSE(std::filesystem::exists(places.references / "dial_actual.png"));
  const auto diff = render::read_png(places.output / "dial_diff.png");
  ASSERT_TRUE(diff);
  // The difference picture keeps the coordinates of the compared ones: (3, 1) differed and must be
  // strongly red, while (1, 1) was equal and must stay below 100.
  EXPECT_GT(render::red(diff->at(3, 1)), 200u) << "the differing pixel stands out in red";
  EXPECT_LT(render::red(diff->at(1, 1)), 100u);
}

TEST_F(GoldenCheck, ADifferentSizeFails) {
  compare_with_golden("dial", picture(pixel(200, 0, 0)), places, kGoldenTolerance, true);
  // A 4 x 3 picture is one column narrower than the 5 x 3 reference, and the message must give the
  // sizes and not a pixel.
  const GoldenResult r = compare_with_golden("dial", Image(4, 3), places);
  EXPECT_EQ(r.outcome, GoldenResult::mismatch);
  EXPECT_NE(r.message.find("size 4 x 3 differs from the golden picture's 5 x 3"), std::string::npos) << r.message;
}

TEST_F(GoldenCheck, RefreshingRewritesTheReference) {
  compare_with_golden("dial", picture(pixel(200, 0, 0)), places, kGoldenTolerance, true);
  EXPECT_EQ(compare_with_golden("dial", picture(pixel(0, 0, 200)), places, kGoldenTolerance, true).outcome,
            GoldenResult::written);
  // Red and blue each differ by 200 between the two pictures, far outside the tolerance, so this
  // match is possible only if the second refresh replaced the first reference.
  EXPECT_EQ(compare_with_golden("dial", picture(pixel(0, 0, 200)), places).outcome, GoldenResult::matched);
}

} // namespace
} // namespace kestrin::testing
