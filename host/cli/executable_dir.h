// The running program and its folder, where the workbench finds its gauges by default.
#pragma once

#include <filesystem>

namespace kestrin {

std::filesystem::path executable_path();
std::filesystem::path executable_dir();

} // namespace kestrin
