/*
 * Builds the table of a module's bitmaps in one pass over the ids it lists. For each id the bytes
 * are fetched, then their layout is read; either step may hand back text instead of a result, and
 * that text becomes the entry's reason and a line in the problem list.
 */
#include "module_bitmaps.h"

#include <stdexcept>

#include "dib.h"
#include "gauge_module.h"

namespace kestrin {

ModuleBitmaps::ModuleBitmaps(const GaugeModule& module) {
  for (int id : module.bitmap_ids()) {
    // The entry is made before anything is read, so a broken bitmap still counts as carried, with
    // its size left at 0 by 0.
    Bitmap& b = bitmaps_[id];
    auto bytes = listed_bitmap(module, id);
    if (auto* why = std::get_if<std::string>(&bytes)) {
      b.unreadable = *why;
    } else {
      auto read = read_dib_layout(std::get<std::vector<std::uint8_t>>(bytes));
      if (auto* bad = std::get_if<std::string>(&read))
        b.unreadable = *bad;
      else
        b.width = std::get<DibLayout>(read).width, b.height = std::get<DibLayout>(read).height;
    }
    if (!b.unreadable.empty()) problems_.push_back(unreadable_bitmap_line(module.name(), id, b.unreadable));
  }
}

std::variant<std::vector<std::uint8_t>, std::string> listed_bitmap(const GaugeModule& module, int id) {
  try {
    // An empty optional falls through to the last return; a thrown exception gives its own text.
    if (auto bytes = module.bitmap(id)) return std::move(*bytes);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::string("it is listed but cannot be read");
}

std::string unreadable_bitmap_line(const std::string& module, int id, const std::string& why) {
  return module + ": bitmap " + std::to_string(id) + ": " + why + "; it is not drawn";
}

std::string missing_bitmap_text(const char* which, int id) {
  return std::string(which) + " " + std::to_string(id) + " is not among the module's bitmaps; nothing is drawn";
}

} // namespace kestrin
