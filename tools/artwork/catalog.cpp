#include "catalog.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace artwork {

namespace {
std::vector<PictureSet (*)()>& makers() {
  static std::vector<PictureSet (*)()> list;
  return list;
}

// Each set takes the modules whose rows name it; a row naming no set, or a
// set no row names, is a mistake in one of the two.
void give_modules(std::vector<PictureSet>& sets) {
  for (const ModuleArtwork& row : module_artwork()) {
    auto set = std::find_if(sets.begin(), sets.end(), [&](const PictureSet& s) { return s.name == row.set; });
    if (set == sets.end()) {
      std::string names;
      for (const PictureSet& s : sets) names += (names.empty() ? "" : ", ") + std::string(s.name);
      throw std::runtime_error("modules.cmake: " + std::string(row.module) + ": its ARTWORK '" + std::string(row.set) +
                               "' is no picture set (the sets: " + names + ")");
    }
    set->deliverables.push_back(row.module);
  }
  for (const PictureSet& s : sets)
    if (s.deliverables.empty())
      throw std::runtime_error("picture set '" + std::string(s.name) + "' is no module's ARTWORK in modules.cmake");
}
} // namespace

bool register_picture_set(PictureSet (*make)()) {
  makers().push_back(make);
  return true;
}

const std::vector<PictureSet>& catalog() {
  static const std::vector<PictureSet> sets = [] {
    std::vector<PictureSet> all;
    for (auto make : makers()) all.push_back(make());
    std::sort(all.begin(), all.end(), [](const PictureSet& a, const PictureSet& b) { return a.name < b.name; });
    give_modules(all);
    return all;
  }();
  return sets;
}

} // namespace artwork
