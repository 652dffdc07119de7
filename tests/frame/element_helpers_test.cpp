// The element helpers and the pass-through shapes on small in-process chains.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "value_callbacks.h"

namespace {

// Three static images in a chain: a -> b -> c.
struct Chain {
  // Value initialization leaves c.header.next_element null. The constructor gives c no child list,
  // so that null pointer is the end of the chain.
  ELEMENT_STATIC_IMAGE a{}, b{}, c{};
  // A child list is an array of header pointers closed by a null entry. These arrays point into
  // the same Chain object, so a copied Chain would still lead to the original's b and c.
  ELEMENT_HEADER* a_children[2] = {&b.header, nullptr};
  ELEMENT_HEADER* b_children[2] = {&c.header, nullptr};
  Chain() {
    // All three start from the same flags, so a change that lands on the wrong element shows up in
    // a comparison.
    for (ELEMENT_STATIC_IMAGE* e : {&a, &b, &c}) e->header.image_flags = IMAGE_FLAGS_DEFAULT;
    a.header.next_element = a_children;
    b.header.next_element = b_children;
  }
};

TEST(ElementAtDepth, FollowsTheFirstChild) {
  Chain chain;
  struct Case {
    ELEMENT_HEADER* start;
    UINT32 depth;
    ELEMENT_HEADER* expected;
  };
  // The depth counts links from the start: from a, 2 steps reach c and a third finds nothing. The
  // depth of 0xFFFFFFFF gives null only if the walk stops at the end of the chain.
  const Case cases[] = {
      {&chain.a.header, 0, &chain.a.header}, {&chain.a.header, 1, &chain.b.header}, {&chain.a.header, 2, &chain.c.header},
      {&chain.a.header, 3, nullptr},         {&chain.c.header, 0, &chain.c.header}, {&chain.c.header, 1, nullptr},
      {nullptr, 0, nullptr},                 {nullptr, 4, nullptr},                 {&chain.a.header, 0xFFFFFFFFu, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(element_at_depth(c.start, c.depth), c.expected) << "depth " << c.depth;
}

TEST(ElementAtDepth, StopsAtAnEmptyChildList) {
  Chain chain;
  ELEMENT_HEADER* none[1] = {nullptr};
  // Here b has a list whose first entry is null, a different ending from c's missing list. Both
  // must read as no child.
  chain.b.header.next_element = none;
  EXPECT_EQ(element_at_depth(&chain.a.header, 1), &chain.b.header);
  EXPECT_EQ(element_at_depth(&chain.a.header, 2), nullptr);
}

TEST(ImageFlags, SetAndClearReachOnlyTheElementAtDepth) {
  Chain chain;
  set_image_flags(&chain.a.header, 1, IMAGE_HIDDEN);
  EXPECT_EQ(chain.a.header.image_flags, IMAGE_FLAGS_DEFAULT);
  EXPECT_EQ(chain.b.header.image_flags, IMAGE_FLAGS_DEFAULT | IMAGE_HIDDEN);
  EXPECT_EQ(chain.c.header.image_flags, IMAGE_FLAGS_DEFAULT);
  // One call clears two bits. The expected value has lost the hidden bit set above as well as bit
  // 0x1.
  clear_image_flags(&chain.a.header, 1, IMAGE_HIDDEN | 0x1);
  EXPECT_EQ(chain.b.header.image_flags, IMAGE_FLAGS_DEFAULT & ~0x1u);
  // Beyond the chain's end nothing changes.
  set_image_flags(&chain.a.header, 5, IMAGE_HIDDEN);
  // A null start has no element to change, even at depth 0, and the call must return without
  // touching the chain.
  clear_image_flags(nullptr, 0, IMAGE_HIDDEN);
  EXPECT_EQ(chain.a.header.image_flags, IMAGE_FLAGS_DEFAULT);
  EXPECT_EQ(chain.c.header.image_flags, IMAGE_FLAGS_DEFAULT);
}

TEST(PassThrough, ReturnsEachAxisUnchanged) {
  ELEMENT_SPRITE sprite{};
  sprite.source_var_x.var_value = -3.5;
  sprite.source_var_y.var_value = std::numeric_limits<double>::quiet_NaN();
  // More than two full turns: the angle must come back whole, not reduced to 0 to 360.
  sprite.source_var_angle.var_value = 725.25;
  EXPECT_EQ(pass_through_sprite_x(&sprite), -3.5);
  // NaN compares unequal to itself, so EXPECT_EQ could not check this axis.
  EXPECT_TRUE(std::isnan(pass_through_sprite_y(&sprite)));
  EXPECT_EQ(pass_through_sprite_angle(&sprite), 725.25);
  ELEMENT_MOVING_IMAGE tape{};
  tape.source_var_y.var_value = 345.0;
  EXPECT_EQ(pass_through_moving_image_x(&tape), 0.0) << "an axis without a variable passes 0.0";
  EXPECT_EQ(pass_through_moving_image_y(&tape), 345.0);
  ELEMENT_SLIDER ball{};
  ball.source_var_x.var_value = -127.0;
  EXPECT_EQ(pass_through_slider_x(&ball), -127.0);
  EXPECT_EQ(pass_through_slider_y(&ball), 0.0);
}

TEST(RoundToFloat32, RoundsAsTheProcessorDoesAtTheEndsOfTheRange) {
  const double largest = std::numeric_limits<float>::max();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value, rounded;
  };
  // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218, and goes to the even
  // one. At the top of the range neighbouring floats are 2^104 apart, so half a unit is 2^103.
  // 1e-46 is less than half the smallest subnormal float and becomes 0.
  const Case cases[] = {
      {0.1, 0.100000001490116119384765625},
      {16777217.0, 16777216.0},
      {largest, largest},
      {largest + 0x1p102, largest},       // within half a unit: the largest value
      {largest + 0x1p103, inf},           // exactly half: ties to even, which is infinity
      {1e39, inf},
      {-largest - 0x1p102, -largest},
      {-1e300, -inf},
      {inf, inf},
      {1e-46, 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(round_to_float32(c.value), c.rounded) << c.value;
  EXPECT_TRUE(std::isnan(round_to_float32(std::numeric_limits<double>::quiet_NaN())));
}

TEST(FormatValue, NoBufferMeansNoText) {
  ELEMENT_STRING s{};
  // The return value is still rounded: 0.1f widened to double, which differs from the double 0.1.
  EXPECT_EQ(format_value(&s, 0.1, "%.1f"), static_cast<double>(0.1f));
}

} // namespace
