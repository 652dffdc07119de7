#include "module_bitmaps.h"

#include <stdexcept>

#include "dib.h"
#include "gauge_module.h"

namespace kestrin {

ModuleBitmaps::ModuleBitmaps(const GaugeModule& module) {
  for (int id : module.bitmap_ids()) {
    Bitmap& b = bitmaps_[id];
    try {
      if (auto bytes = module.bitmap(id)) {
        auto read = read_dib_layout(*bytes);
        if (auto* why = std::get_if<std::string>(&read))
          b.unreadable = *why;
        else
          b.width = std::get<DibLayout>(read).width, b.height = std::get<DibLayout>(read).height;
      } else {
        b.unreadable = "it is listed but cannot be read";
      }
    } catch (const std::exception& e) {
      b.unreadable = e.what();
    }
    if (!b.unreadable.empty()) problems_.push_back(unreadable_bitmap_line(module.name(), id, b.unreadable));
  }
}

std::string unreadable_bitmap_line(const std::string& module, int id, const std::string& why) {
  return module + ": bitmap " + std::to_string(id) + ": " + why + "; it is not drawn";
}

std::string missing_bitmap_text(const char* which, int id) {
  return std::string(which) + " " + std::to_string(id) + " is not among the module's bitmaps; nothing is drawn";
}

} // namespace kestrin
