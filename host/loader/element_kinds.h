// The kinds of element a gauge's chain holds, and what each one is, in one
// table: the record the kind is read as, the variable records the host
// refreshes before the element's callbacks, the values an update leaves in
// it (each the variable it passes through, or its callback's return when the
// callback is set), the bitmaps it names, and whether the host supplies its
// text buffer. Offsets are bytes into the kind's record.
//
// Code that acts on elements either reads the table (the panel's update, the
// record check, the trace's values) or visits the element's typed view with
// one case per kind (drawing, bounds, outlines, what the trace says an
// element drew, inspection), so a kind added here does not build until each
// of those says what it does. Every kind shares the header's fields: its
// position, its picture's resource id, the child list that follows it in the
// chain.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <variant>

#include "gauge_records.h"

namespace kestrin {

// What an element names among its module's bitmaps.
enum class ElementBitmaps {
  picture,          // its picture, at resource_id
  icon_pictures,    // icon_count pictures from resource_id on, its value choosing one
  picture_and_mask, // its picture, and the mask after it (mask_id): a window it shows through and an overlay
  none,             // a string draws text, with a font
};

// One value of an element.
struct ElementAxis {
  std::size_t var;      // the variable record the value passes through
  std::size_t callback; // the update callback that returns the value instead, when it is set
};

// Up to three of something, as the records hold them.
template <class T>
struct Few {
  std::array<T, 3> items{};
  std::size_t count = 0;
  constexpr Few() = default;
  constexpr Few(std::initializer_list<T> list) {
    for (const T& t : list) items[count++] = t;
  }
  constexpr const T* begin() const { return items.data(); }
  constexpr const T* end() const { return items.data() + count; }
  constexpr std::size_t size() const { return count; }
  constexpr const T& operator[](std::size_t i) const { return items[i]; }
};

struct ElementKind {
  UINT32 type;             // element_type
  const char* name;        // as the trace and inspect name it
  std::size_t record_size; // the whole record the kind is read as
  Few<std::size_t> vars;   // the variable records refreshed before the callbacks, in order
  Few<ElementAxis> axes;   // the values an update leaves, in order (x, y, angle)
  ElementBitmaps bitmaps;
  bool text; // the host supplies its text buffer (a string's `string`)
};

// A kind's row with the record it is read as.
template <class Record>
struct KindOf {
  using record = Record;
  ElementKind row;
  constexpr KindOf(UINT32 type, const char* name, Few<std::size_t> vars, Few<ElementAxis> axes, ElementBitmaps bitmaps,
                   bool text)
      : row{type, name, sizeof(Record), vars, axes, bitmaps, text} {}
};

#define KESTRIN_AT(record, field) offsetof(record, field)
// clang-format off
inline constexpr std::tuple kElementKinds{
  KindOf<ELEMENT_STATIC_IMAGE>{ELEMENT_TYPE_STATIC_IMAGE, "static_image", {}, {},
                               ElementBitmaps::picture, false},
  KindOf<ELEMENT_NEEDLE>{ELEMENT_TYPE_NEEDLE, "needle",
                         {KESTRIN_AT(ELEMENT_NEEDLE, source_var)},
                         {{KESTRIN_AT(ELEMENT_NEEDLE, source_var), KESTRIN_AT(ELEMENT_NEEDLE, update_callback)}},
                         ElementBitmaps::picture, false},
  // All three records are refreshed; the one value passes through the first.
  KindOf<ELEMENT_STRING>{ELEMENT_TYPE_STRING, "string",
                         {KESTRIN_AT(ELEMENT_STRING, source_var[0]), KESTRIN_AT(ELEMENT_STRING, source_var[1]),
                          KESTRIN_AT(ELEMENT_STRING, source_var[2])},
                         {{KESTRIN_AT(ELEMENT_STRING, source_var[0]), KESTRIN_AT(ELEMENT_STRING, update_callback)}},
                         ElementBitmaps::none, true},
  KindOf<ELEMENT_SLIDER>{ELEMENT_TYPE_SLIDER, "slider",
                         {KESTRIN_AT(ELEMENT_SLIDER, source_var_x), KESTRIN_AT(ELEMENT_SLIDER, source_var_y)},
                         {{KESTRIN_AT(ELEMENT_SLIDER, source_var_x), KESTRIN_AT(ELEMENT_SLIDER, update_x_callback)},
                          {KESTRIN_AT(ELEMENT_SLIDER, source_var_y), KESTRIN_AT(ELEMENT_SLIDER, update_y_callback)}},
                         ElementBitmaps::picture, false},
  KindOf<ELEMENT_ICON>{ELEMENT_TYPE_ICON, "icon",
                       {KESTRIN_AT(ELEMENT_ICON, source_var)},
                       {{KESTRIN_AT(ELEMENT_ICON, source_var), KESTRIN_AT(ELEMENT_ICON, update_callback)}},
                       ElementBitmaps::icon_pictures, false},
  KindOf<ELEMENT_MOVING_IMAGE>{ELEMENT_TYPE_MOVING_IMAGE, "moving_image",
                               {KESTRIN_AT(ELEMENT_MOVING_IMAGE, source_var_x), KESTRIN_AT(ELEMENT_MOVING_IMAGE, source_var_y)},
                               {{KESTRIN_AT(ELEMENT_MOVING_IMAGE, source_var_x), KESTRIN_AT(ELEMENT_MOVING_IMAGE, update_x_callback)},
                                {KESTRIN_AT(ELEMENT_MOVING_IMAGE, source_var_y), KESTRIN_AT(ELEMENT_MOVING_IMAGE, update_y_callback)}},
                               ElementBitmaps::picture_and_mask, false},
  KindOf<ELEMENT_SPRITE>{ELEMENT_TYPE_SPRITE, "sprite",
                         {KESTRIN_AT(ELEMENT_SPRITE, source_var_x), KESTRIN_AT(ELEMENT_SPRITE, source_var_y),
                          KESTRIN_AT(ELEMENT_SPRITE, source_var_angle)},
                         {{KESTRIN_AT(ELEMENT_SPRITE, source_var_x), KESTRIN_AT(ELEMENT_SPRITE, update_x_callback)},
                          {KESTRIN_AT(ELEMENT_SPRITE, source_var_y), KESTRIN_AT(ELEMENT_SPRITE, update_y_callback)},
                          {KESTRIN_AT(ELEMENT_SPRITE, source_var_angle), KESTRIN_AT(ELEMENT_SPRITE, update_angle_callback)}},
                         ElementBitmaps::picture_and_mask, false},
};
// clang-format on
#undef KESTRIN_AT

// The row of a kind, by its record.
template <class Record>
constexpr const ElementKind& kind_of = std::get<KindOf<Record>>(kElementKinds).row;

// The row of an element_type; null for a kind the workbench does not know.
const ElementKind* element_kind(UINT32 element_type);
// Its name, "unknown" for a kind the workbench does not know.
const char* element_kind_name(UINT32 element_type);

// An element of a kind the table does not hold: only its header can be read.
struct UnknownElement {
  ELEMENT_HEADER* header;
};

namespace detail {
template <class... Records>
std::variant<Records*..., UnknownElement> element_view_of(const std::tuple<KindOf<Records>...>&);
}

// An element as the record of its kind: ELEMENT_NEEDLE*, ..., or UnknownElement.
using ElementView = decltype(detail::element_view_of(kElementKinds));

inline ElementView element_view(ELEMENT_HEADER* e) {
  ElementView view = UnknownElement{e};
  std::apply(
      [&](const auto&... kinds) {
        (void)((e->element_type == kinds.row.type &&
                (view = reinterpret_cast<typename std::decay_t<decltype(kinds)>::record*>(e), true)) ||
               ...);
      },
      kElementKinds);
  return view;
}

// A variable record of an element, by its offset in the table.
template <class Record>
MODULE_VAR& variable_at(Record& element, std::size_t offset) {
  return *reinterpret_cast<MODULE_VAR*>(reinterpret_cast<unsigned char*>(&element) + offset);
}

// An update callback of an element, by its offset in the table; null where the gauge set none.
template <class Record>
auto callback_at(const Record& element, std::size_t offset) {
  FLOAT64(KESTRIN_CALL * callback)(Record*);
  std::memcpy(&callback, reinterpret_cast<const unsigned char*>(&element) + offset, sizeof callback);
  return callback;
}

// One value as an update leaves it: the callback's return, or the variable's value without one.
template <class Record>
double axis_value(Record& element, const ElementAxis& axis) {
  const auto callback = callback_at(element, axis.callback);
  return callback != nullptr ? callback(&element) : variable_at(element, axis.var).var_value;
}

// The picture an icon shows for a value, or nullopt when the value selects none.
std::optional<int> icon_picture(const ELEMENT_ICON& icon, double value);

// A moving image's or sprite's mask: the bitmap after its picture.
inline int mask_id(const ELEMENT_HEADER& e) { return e.resource_id + 1; }

// Most rows a needle table is read for; a longer count is a gauge fault.
constexpr UINT32 kMaxNonlinearityRows = 64;

} // namespace kestrin
