// The element kinds' table read against the records' own fields: each kind's
// refreshed variables and its values in their order (x, y, angle), each from
// its callback where the gauge set one, and its record's whole size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/element_kinds.h"

namespace kestrin {
namespace {

// Fills in just the id and the value, leaving the rest null or zero. The id lets a test see which
// variable was picked, and the value which axis it fed.
MODULE_VAR var(UINT32 token, double value) { return MODULE_VAR{token, nullptr, 0, value, 0}; }

struct Read {
  std::string name;
  std::size_t record_size = 0;
  std::vector<UINT32> tokens; // of the refreshed variables, in order
  std::vector<double> values; // as an update leaves them
};

// Flattens one element into plain names and numbers so that each kind can be compared the same
// way. Only the header pointer comes in, so element_type must be set beforehand and the header
// must sit inside its full record, because the visitor reads the fields beyond it.
Read read(ELEMENT_HEADER* e) {
  Read r;
  r.name = element_kind_name(e->element_type);
  std::visit(
      [&](auto element) {
        // The known kinds arrive as typed record pointers. An UnknownElement has no record to look
        // up, so it skips the branch and keeps a size of 0 and two empty lists.
        if constexpr (!std::is_same_v<decltype(element), UnknownElement>) {
          constexpr const ElementKind& kind = kind_of<std::remove_pointer_t<decltype(element)>>;
          r.record_size = kind.record_size;
          // The table's order is kept, not sorted, so a kind listing the right variables in the
          // wrong order fails the comparison.
          for (std::size_t v : kind.vars) r.tokens.push_back(variable_at(*element, v).id);
          for (const ElementAxis& axis : kind.axes) r.values.push_back(axis_value(*element, axis));
        }
      },
      element_view(e));
  return r;
}

// One record of each kind, zeroed first so that no callback is set and values come from the
// variables. Ids and values all differ from one another, so a swapped axis or a neighbour's field
// shows up as a wrong number. Tests take pointers into it, so it must outlive their case tables.
struct Records {
  ELEMENT_STATIC_IMAGE image{};
  ELEMENT_NEEDLE needle{};
  ELEMENT_STRING string{};
  ELEMENT_SLIDER slider{};
  ELEMENT_ICON icon{};
  ELEMENT_MOVING_IMAGE moving{};
  ELEMENT_SPRITE sprite{};
  ELEMENT_HEADER unknown{};

  Records() {
    image.header.element_type = ELEMENT_TYPE_STATIC_IMAGE;
    needle.header.element_type = ELEMENT_TYPE_NEEDLE;
    needle.source_var = var(61, 1.5);
    string.header.element_type = ELEMENT_TYPE_STRING;
    string.source_var[0] = var(74, 2), string.source_var[1] = var(75, 3), string.source_var[2] = var(76, 4);
    slider.header.element_type = ELEMENT_TYPE_SLIDER;
    slider.source_var_x = var(40, 5), slider.source_var_y = var(41, 6);
    icon.header.element_type = ELEMENT_TYPE_ICON;
    icon.source_var = var(368, 1);
    moving.header.element_type = ELEMENT_TYPE_MOVING_IMAGE;
    moving.source_var_x = var(81, 7), moving.source_var_y = var(65, 8);
    sprite.header.element_type = ELEMENT_TYPE_SPRITE;
    sprite.source_var_x = var(78, 9), sprite.source_var_y = var(80, 10), sprite.source_var_angle = var(83, 11);
    // A type that must match none of the kinds above, to reach the unknown branch of read().
    unknown.element_type = 7;
  }
};

TEST(ElementKinds, EachKindReadsItsOwnFields) {
  Records r;
  struct Case {
    ELEMENT_HEADER* element;
    Read expected;
  };
  const Case cases[] = {
      {&r.image.header, {"static_image", sizeof(ELEMENT_STATIC_IMAGE), {}, {}}},
      {&r.needle.header, {"needle", sizeof(ELEMENT_NEEDLE), {61}, {1.5}}},
      // All three of a string's records are refreshed; its one value passes through the first.
      {&r.string.header, {"string", sizeof(ELEMENT_STRING), {74, 75, 76}, {2}}},
      {&r.slider.header, {"slider", sizeof(ELEMENT_SLIDER), {40, 41}, {5, 6}}},
      {&r.icon.header, {"icon", sizeof(ELEMENT_ICON), {368}, {1}}},
      {&r.moving.header, {"moving_image", sizeof(ELEMENT_MOVING_IMAGE), {81, 65}, {7, 8}}},
      {&r.sprite.header, {"sprite", sizeof(ELEMENT_SPRITE), {78, 80, 83}, {9, 10, 11}}},
      {&r.unknown, {"unknown", 0, {}, {}}},
  };
  for (const Case& c : cases) {
    const Read got = read(c.element);
    EXPECT_EQ(got.name, c.expected.name);
    EXPECT_EQ(got.record_size, c.expected.record_size) << c.expected.name;
    EXPECT_EQ(got.tokens, c.expected.tokens) << c.expected.name;
    EXPECT_EQ(got.values, c.expected.values) << c.expected.name;
  }
}

// Callbacks that say which they are.
template <class Record, int Which>
FLOAT64 KESTRIN_CALL returns(Record*) {
  // Gives 100, 200 or 300 for x, y or angle, well clear of the fixture's values of 11 and less, so
  // a result tells at once whether a callback or a variable supplied it.
  return 100 * Which;
}

// Sets callbacks on some axes and leaves others null, so the choice is shown to be made axis by
// axis rather than once for the whole element.
TEST(ElementKinds, ACallbackSetTakesThePlaceOfItsVariable) {
  Records r;
  r.needle.update_callback = returns<ELEMENT_NEEDLE, 1>;
  r.string.update_callback = returns<ELEMENT_STRING, 1>;
  r.slider.update_y_callback = returns<ELEMENT_SLIDER, 2>;
  r.icon.update_callback = returns<ELEMENT_ICON, 1>;
  r.moving.update_x_callback = returns<ELEMENT_MOVING_IMAGE, 1>;
  r.sprite.update_x_callback = returns<ELEMENT_SPRITE, 1>;
  r.sprite.update_angle_callback = returns<ELEMENT_SPRITE, 3>;
  struct Case {
    ELEMENT_HEADER* element;
    std::vector<double> values;
  };
  // The slider has only its y callback, so x stays at the variable's 5 while y turns from 6 into
  // 200. The sprite's middle axis has none and keeps 10 between 100 and 300.
  const Case cases[] = {
      {&r.needle.header, {100}}, {&r.string.header, {100}},    {&r.slider.header, {5, 200}},
      {&r.icon.header, {100}},   {&r.moving.header, {100, 8}}, {&r.sprite.header, {100, 10, 300}},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.element).values, c.values) << element_kind_name(c.element->element_type);
}

} // namespace
} // namespace kestrin
