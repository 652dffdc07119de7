// The memory a loaded module occupies: its loaded segments on Linux, its PE
// image on Windows. Every record the host reads from a module (its gauge
// header, element chain, child lists, mouse rectangles, needle tables) must
// lie inside it; a list that runs past it is the module's fault, not a
// reason for the workbench to read whatever follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin {

class ModuleImage {
public:
  struct Range {
    std::uintptr_t begin, end;
  };
  ModuleImage() = default; // no bounds: records the workbench itself made
  explicit ModuleImage(std::vector<Range> ranges) : ranges_(std::move(ranges)) {}

  bool bounded() const { return !ranges_.empty(); }
  // Whether [p, p + bytes) lies inside one range (always, when unbounded).
  bool holds_bytes(const void* p, std::size_t bytes) const {
    if (!bounded()) return true;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (const Range& r : ranges_)
      if (at >= r.begin && at <= r.end && bytes <= r.end - at) return true;
    return false;
  }
  // Whether count records of type T from p lie inside.
  template <class T> bool holds(const T* p, std::size_t count = 1) const { return holds_bytes(p, sizeof(T) * count); }

private:
  std::vector<Range> ranges_;
};

} // namespace kestrin
