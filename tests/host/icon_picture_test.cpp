// The picture an icon shows: its first resource id plus the whole part of
// its value, for values inside its count; none for any other value and none
// for an id beyond the range of resource ids, however large the module's
// numbers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>

#include "panel/panel.h"

namespace {

TEST(IconPicture, SelectsFromTheFirstIdWithoutOverflow) {
  struct Case {
    SINT32 resource_id;
    UINT32 icon_count;
    double value;
    std::optional<int> picture;
  };
  const Case cases[] = {
      {4352, 2, 0.0, 4352},
      {4352, 2, 1.7, 4353},
      {4352, 2, 2.0, std::nullopt},
      {4352, 2, -0.5, std::nullopt},
      {4352, 2, NAN, std::nullopt},
      {INT_MAX, 2, 0.0, INT_MAX},
      {INT_MAX, 2, 1.0, std::nullopt},
      {INT_MAX - 1, UINT_MAX, 1e9, std::nullopt},
      {0, UINT_MAX, 3e9, std::nullopt},
      {INT_MIN, 3, 2.0, INT_MIN + 2},
  };
  for (const Case& c : cases) {
    ELEMENT_ICON icon{};
    icon.header.resource_id = c.resource_id;
    icon.icon_count = c.icon_count;
    EXPECT_EQ(kestrin::icon_picture(icon, c.value), c.picture) << c.resource_id << " + " << c.value;
  }
}

} // namespace
