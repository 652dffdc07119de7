#include "catalog.h"

#include <algorithm>

namespace artwork {

namespace {
std::vector<PictureSet (*)()>& makers() {
  static std::vector<PictureSet (*)()> list;
  return list;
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
    return all;
  }();
  return sets;
}

} // namespace artwork
