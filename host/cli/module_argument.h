// A module named on the command line: a name in the gauges folder in any
// letter case (pfd, PFD), as panel.cfg names modules, or a file (./pfd.so,
// pfd.so, pfd.gau). A name that is no module there is one line saying where
// it was looked for and what was found instead.
#pragma once

#include <filesystem>
#include <string>

namespace kestrin {

// The file; throws std::runtime_error for a name the gauges folder does not hold.
std::filesystem::path module_argument(const std::string& module, const std::filesystem::path& gauges_dir);

} // namespace kestrin
