// A PNG of every picture for review: transparent pixels on a checkerboard,
// mask windows in dark magenta, small pictures enlarged.
#pragma once

#include <filesystem>
#include <vector>

#include "catalog.h"

namespace artwork {

void write_contact_sheet(const std::vector<const PictureSet*>& sets, const std::filesystem::path& path);

} // namespace artwork
