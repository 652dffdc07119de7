// Watches module files for a rebuild by polling their modification times and
// sizes (works the same on Linux and under Wine, where change notification
// does not). A file counts as replaced once its new time and size have held
// for two polls in a row, so a module still being written is not loaded half
// done.
#pragma once

#include <filesystem>
#include <map>
#include <vector>

namespace kestrin::serve {

class ModuleWatch {
public:
  // The files to watch; their present state is the baseline.
  void watch(const std::vector<std::filesystem::path>& files);
  // The files replaced since the last poll that reported them.
  std::vector<std::filesystem::path> poll();

private:
  struct Seen {
    std::filesystem::file_time_type time{};
    std::uintmax_t size = 0;
    bool exists = false;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  static Seen look(const std::filesystem::path& file);

  std::map<std::filesystem::path, Seen> accepted_; // what the loaded module was built from
  std::map<std::filesystem::path, Seen> pending_;  // a change seen once
};

} // namespace kestrin::serve
