#include "element_drawing.h"

#include "files/json_number.h"
#include "font_faces.h"

namespace kestrin {

namespace {

// A bitmap the element names: drawn only when carried and readable; missing is said, unreadable the module's to say.
void need_bitmap(ElementNeeds& needs, const char* which, int id, const ModuleBitmaps& bitmaps) {
  if (bitmaps.readable(id)) return;
  needs.drawable = false;
  if (!bitmaps.carried(id)) needs.problems.push_back(missing_bitmap_text(which, id));
}

} // namespace

ElementNeeds element_needs(const ELEMENT_HEADER& e, const ModuleBitmaps& bitmaps) {
  ElementNeeds needs;
  const ElementKind* kind = element_kind(e.element_type);
  if (kind == nullptr) {
    needs.drawable = false;
    needs.problems.push_back("unknown element kind " + std::to_string(e.element_type) + "; nothing is drawn");
    return needs;
  }
  switch (kind->bitmaps) {
  case ElementBitmaps::picture: need_bitmap(needs, "bitmap", e.resource_id, bitmaps); break;
  case ElementBitmaps::picture_and_mask:
    need_bitmap(needs, "bitmap", e.resource_id, bitmaps);
    need_bitmap(needs, "mask picture", mask_id(e), bitmaps);
    break;
  case ElementBitmaps::icon_pictures: break; // its value chooses, update by update
  case ElementBitmaps::none: break;
  }
  if (kind->text) {
    const auto& s = reinterpret_cast<const ELEMENT_STRING&>(e);
    const std::string face = font_face_problem({s.font_name, sizeof s.font_name});
    if (!face.empty()) needs.problems.push_back(face); // drawn all the same, in another face
  }
  return needs;
}

IconDraws icon_draws(const ELEMENT_ICON& icon, double value, const ModuleBitmaps& bitmaps) {
  const auto picture = icon_picture(icon, value);
  if (!picture)
    return {std::nullopt, "icon value " + json_number_text(value) + " selects no picture of " +
                              std::to_string(icon.icon_count) + "; nothing is drawn"};
  if (bitmaps.readable(*picture)) return {picture, {}};
  if (!bitmaps.carried(*picture)) return {std::nullopt, missing_bitmap_text("icon picture", *picture)};
  return {std::nullopt, {}};
}

} // namespace kestrin
