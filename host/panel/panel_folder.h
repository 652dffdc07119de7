// The files an aircraft's panel folder holds, found as the simulator finds
// them on Windows: names in any letter case, on every platform. A window's
// background bitmap (file=) is looked up here; so are modules.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "panel_layout.h"

namespace kestrin {

// dir/name with each part of name (split at / or \) matched in any letter
// case; nullopt when there is no such file.
std::optional<std::filesystem::path> find_any_case(const std::filesystem::path& dir, const std::string& name);

// Finds every window's background bitmap in the layout's folder and reads
// its size: a window given a width alone takes its height from the bitmap's
// aspect, one given no size takes the bitmap's. A bitmap that is not there
// or cannot be read is a warning, and the window has no background.
void find_backgrounds(PanelLayout& layout);

} // namespace kestrin
