#include "module_watch.h"

namespace kestrin::serve {

ModuleWatch::Seen ModuleWatch::look(const std::filesystem::path& file) {
  std::error_code ec;
  Seen seen;
  seen.time = std::filesystem::last_write_time(file, ec);
  if (ec) return Seen{};
  seen.size = std::filesystem::file_size(file, ec);
  if (ec) return Seen{};
  seen.exists = true;
  return seen;
}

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
