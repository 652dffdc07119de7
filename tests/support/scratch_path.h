// A name in the temporary folder that belongs to this test process alone, so
// two test runs on one machine never write over each other's files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace kestrin {

inline std::filesystem::path scratch_path(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("kestrin-" + std::to_string(::getpid()) + "-" + name);
}

} // namespace kestrin
