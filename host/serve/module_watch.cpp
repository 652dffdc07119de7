/*
 * Turns repeated looks at the files into change reports, by comparing each look with two
 * remembered states. watch() sets the accepted state, and poll() moves a differing look through
 * pending_ before it becomes accepted. A change is therefore reported once, and only by poll().
 */
#include "module_watch.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kestrin::serve {

ModuleWatch::Seen ModuleWatch::look(const std::filesystem::path& file) {
  Seen seen;
#if defined(_WIN32)
  // The file time to its 100 ns: the C runtime's stat, under std::filesystem
  // here, has whole seconds, and misses a rebuild of the same size within one.
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A file that cannot be queried, for whatever reason, yields the same empty Seen as an absent
  // one.
  if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return Seen{};
  const std::uint64_t ticks =
      (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  seen.time = std::filesystem::file_time_type(std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
      std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(static_cast<std::int64_t>(ticks))));
  seen.size = (std::uintmax_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  seen.exists = true;
  return seen;
#else
  std::error_code ec;
  seen.time = std::filesystem::last_write_time(file, ec);
  if (ec) return Seen{};
  seen.size = std::filesystem::file_size(file, ec);
  if (ec) return Seen{};
  seen.exists = true;
  return seen;
#endif
}

// A listed file that is absent is kept with exists false, so its later appearance counts as a
// change.
void ModuleWatch::watch(const std::vector<std::filesystem::path>& files) {
  accepted_.clear();
  pending_.clear();
  for (const auto& f : files) accepted_[f] = look(f);
}

std::vector<ModuleChange> ModuleWatch::poll() {
  std::vector<ModuleChange> changes;
  for (auto& [file, accepted] : accepted_) {
    const Seen now = look(file);
    if (now == accepted) {
      pending_.erase(file); // back as it was
      continue;
    }
    auto p = pending_.find(file);
    // With A accepted, looks B, C, C report at the third: C replaces B in pending_ and the wait
    // starts again.
    if (p != pending_.end() && p->second == now) {
      accepted = now;
      pending_.erase(p);
      changes.push_back({file, !now.exists});
    } else
      pending_[file] = now;
  }
  return changes;
}

} // namespace kestrin::serve
