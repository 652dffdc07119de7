// The folder of the running program, where the workbench finds its gauges by default.
#pragma once

#include <filesystem>

namespace kestrin {

std::filesystem::path executable_dir();

} // namespace kestrin
