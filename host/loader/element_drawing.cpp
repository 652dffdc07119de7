/*
 * Decides from an element's record and its module's bitmaps whether the element can be drawn, and
 * words the reason when it cannot. The element's type picks a row of the kind table, and that row
 * says which bitmap ids to look up and whether there is a font name to check. Icons are judged in
 * two steps: element_needs passes over their pictures, and icon_draws judges the one picture a
 * value selects.
 */
#include "element_drawing.h"

#include <algorithm>

#include "files/json_number.h"
#include "font_faces.h"

namespace kestrin {

std::vector<NamedBitmap> bitmaps_named(const ELEMENT_HEADER& e) {
  const ElementKind* kind = element_kind(e.element_type);
  if (kind == nullptr) return {};
  switch (kind->bitmaps) {
  case ElementBitmaps::picture: return {{"bitmap", e.resource_id}};
  case ElementBitmaps::picture_and_mask: return {{"bitmap", e.resource_id}, {"mask picture", mask_id(e)}};
  case ElementBitmaps::icon_pictures: {
    std::vector<NamedBitmap> pictures;
    const auto& icon = reinterpret_cast<const ELEMENT_ICON&>(e);
    // The count comes from the module's own record, so the cap bounds the loop: of 1000 pictures,
    // only 0 to 63 are named.
    for (UINT32 v = 0; v < std::min(icon.icon_count, kMaxIconPictures); ++v)
      if (const auto id = icon_picture(icon, v)) pictures.push_back({"icon picture", *id});
    return pictures;
  }
  case ElementBitmaps::none: return {};
  }
  return {};
}

ElementNeeds element_needs(const ELEMENT_HEADER& e, const ModuleBitmaps& bitmaps) {
  ElementNeeds needs;
  const ElementKind* kind = element_kind(e.element_type);
  if (kind == nullptr) {
    needs.drawable = false;
    needs.problems.push_back("unknown element kind " + std::to_string(e.element_type) + "; nothing is drawn");
    return needs;
  }
  // An icon's pictures are its value's to choose, update by update (icon_draws).
  if (kind->bitmaps != ElementBitmaps::icon_pictures)
    for (const NamedBitmap& b : bitmaps_named(e)) {
      if (bitmaps.readable(b.id)) continue;
      needs.drawable = false;
      // One the module does not carry is said here; one it cannot read, of the module.
      if (!bitmaps.carried(b.id)) needs.problems.push_back(missing_bitmap_text(b.which, b.id));
    }
  if (kind->text) {
    const auto& s = reinterpret_cast<const ELEMENT_STRING&>(e);
    // The array's size goes along as the length, since the name may fill the array with no
    // terminator.
    needs.face = font_face_problem({s.font_name, sizeof s.font_name}); // drawn all the same, in another face
  }
  return needs;
}

IconDraws icon_draws(const ELEMENT_ICON& icon, double value, const ModuleBitmaps& bitmaps) {
  // With 3 pictures from id 500 on, 2.7 selects 502, while 3.0, -0.1 and NaN select none.
  const auto picture = icon_picture(icon, value);
  if (!picture)
    return {std::nullopt, "icon value " + json_number_text(value) + " selects no picture of " +
                              std::to_string(icon.icon_count) + "; nothing is drawn"};
  if (bitmaps.readable(*picture)) return {picture, {}};
  if (!bitmaps.carried(*picture)) return {std::nullopt, missing_bitmap_text("icon picture", *picture)};
  return {std::nullopt, {}};
}

} // namespace kestrin
