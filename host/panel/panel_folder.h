// The files an aircraft's panel folder holds, found as the simulator finds
// them on Windows: names in any letter case, on every platform. A window's
// background bitmap (file=) is looked up here; so are modules, first in the
// gauges folder and then in the panel's own, and a module in neither is
// explained: where it was looked for, the other platform's build of it found
// there instead, or the nearest name there is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "panel_layout.h"

namespace kestrin {

// dir/name with each part of name (split at / or \) matched in any letter
// case; nullopt when there is no such file.
std::optional<std::filesystem::path> find_any_case(const std::filesystem::path& dir, const std::string& name);

// The folders a module named in a panel is looked for in, in order: the
// gauges folder, then each panel's own folder.
struct ModuleFolders {
  std::filesystem::path gauges;
  std::vector<std::filesystem::path> panels;
};

// The module file (name plus this build's suffix) in the first folder that
// holds it, in any letter case; nullopt when none does.
std::optional<std::filesystem::path> find_module(const std::string& name, const ModuleFolders& folders);

// The other platform's build of the module (pfd.gau on Linux, pfd.so on
// Windows) where this one's is missing, and the platform it is built for.
struct OtherBuild {
  std::filesystem::path file;
  const char* platform;
};
std::optional<OtherBuild> find_other_build(const std::string& name, const ModuleFolders& folders);

// Why no module file for the name was found, to follow "no module 'pfd': ":
// "pfd.so is in neither dist/gauges nor package (the panel's folder);
// dist/gauges holds pfd.gau, a module built for Windows", or "...; did you
// mean stall_warning?".
std::string missing_module_reason(const std::string& name, const ModuleFolders& folders);

// Of the names, the one nearest the wanted one, letter case aside, when it
// is near enough to be a slip of the keyboard (stall_warnig, stall_warning).
std::optional<std::string> nearest_name(const std::string& wanted, const std::vector<std::string>& names);

// Finds every window's background bitmap in the layout's folder and reads
// its size: a window given a width alone takes its height from the bitmap's
// aspect, one given no size takes the bitmap's. A bitmap that is not there
// or cannot be read is a warning, and the window has no background.
void find_backgrounds(PanelLayout& layout);

} // namespace kestrin
