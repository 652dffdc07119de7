// What a module's bitmaps are, read once a module: for every id it carries,
// the picture's size from its header, or why it cannot be read (checked as
// drawing will read it: header, palette, every palette index). The panel,
// the trace, inspect and lint ask it whether an element's bitmaps are there
// to draw, so they all say the same of a bitmap that is missing or broken.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace kestrin {

class GaugeModule;

class ModuleBitmaps {
public:
  struct Bitmap {
    int width = 0, height = 0;
    std::string unreadable; // why it cannot be drawn; empty when it can
  };

  ModuleBitmaps() = default;
  explicit ModuleBitmaps(const GaugeModule& module);

  bool carried(int id) const { return bitmaps_.count(id) != 0; }
  bool readable(int id) const {
    auto it = bitmaps_.find(id);
    return it != bitmaps_.end() && it->second.unreadable.empty();
  }
  // Null for an id the module does not carry.
  const Bitmap* find(int id) const {
    auto it = bitmaps_.find(id);
    return it == bitmaps_.end() ? nullptr : &it->second;
  }
  const std::map<int, Bitmap>& all() const { return bitmaps_; }
  // One line for each bitmap that cannot be read: "pfd: bitmap 4609: ...; it is not drawn".
  const std::vector<std::string>& problems() const { return problems_; }

private:
  std::map<int, Bitmap> bitmaps_;
  std::vector<std::string> problems_;
};

// The bytes of a bitmap the module lists, or why they cannot be had: a file
// its resource script names that is missing or too large, a resource that
// does not lock. Every reader of a module's bitmaps asks here, so a half-built
// module's missing file is said of its gauge, never thrown at the panel.
std::variant<std::vector<std::uint8_t>, std::string> listed_bitmap(const GaugeModule& module, int id);

// The line said of a bitmap the module carries but that cannot be read.
std::string unreadable_bitmap_line(const std::string& module, int id, const std::string& why);

// "mask picture 701 is not among the module's bitmaps; nothing is drawn"
std::string missing_bitmap_text(const char* which, int id);

} // namespace kestrin
