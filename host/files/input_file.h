// Files the workbench reads, each with a size fitting its kind.
//
// A panel layout, a scenario, a resource script, a bitmap, a font or a module is read
// whole into memory; a file given by mistake (a device such as /dev/zero, a
// pipe that never ends, a film instead of a font) is refused before it is
// read, or as soon as it passes its limit when its size cannot be known.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrin {

struct InputKind {
  const char* name;     // "panel", "scenario", ...: the word in errors
  std::uintmax_t limit; // bytes
};

// Text files are hand-written and small; a bitmap holds at most 4096 x 4096
// true-colour pixels; fonts with large character sets run to tens of megabytes;
// a module carries its code and, on Windows, its bitmaps.
inline constexpr InputKind kPanelFile{"panel", 1u << 20};
inline constexpr InputKind kScenarioFile{"scenario", 8u << 20};
inline constexpr InputKind kResourceScript{"resource script", 1u << 20};
inline constexpr InputKind kBitmapFile{"bitmap", 64u << 20};
inline constexpr InputKind kFontFile{"font", 64u << 20};
inline constexpr InputKind kModuleFile{"module", 256u << 20};

// The whole file, or std::runtime_error with one line: "cannot read panel
// PATH: ...", "panel PATH is larger than 1048576 bytes".
std::string read_input_file(const std::filesystem::path& path, const InputKind& kind);

} // namespace kestrin
