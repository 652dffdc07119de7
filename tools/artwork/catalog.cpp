#include "catalog.h"

namespace artwork {

const std::vector<PictureSet>& catalog() {
  static const std::vector<PictureSet> sets = {
      switch_lever_pictures(),
  };
  return sets;
}

} // namespace artwork
