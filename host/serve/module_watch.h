// Watches module files for a rebuild by polling their modification times and
// sizes (works the same on Linux and under Wine, where change notification
// does not). A file counts as replaced once its new time and size have held
// for two polls in a row, so a module still being written is not loaded half
// done; it counts as removed once it has been gone for two polls, so a
// rebuild that deletes the old file before writing the new one is not.
#pragma once

#include <filesystem>
#include <map>
#include <vector>

namespace kestrin::serve {

struct ModuleChange {
  std::filesystem::path file;
  bool removed = false; // else replaced
};

class ModuleWatch {
public:
  // The files to watch; their present state is the baseline.
  void watch(const std::vector<std::filesystem::path>& files);
  // The files replaced or removed since the last poll that reported them.
  std::vector<ModuleChange> poll();

private:
  struct Seen {
    std::filesystem::file_time_type time{};
    std::uintmax_t size = 0;
    bool exists = false;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  static Seen look(const std::filesystem::path& file);

  std::map<std::filesystem::path, Seen> accepted_; // what the loaded module was built from, or its absence once reported
  std::map<std::filesystem::path, Seen> pending_;  // a change seen once
};

} // namespace kestrin::serve
