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

std::vector<std::filesystem::path> ModuleWatch::poll() {
  std::vector<std::filesystem::path> replaced;
  for (auto& [file, accepted] : accepted_) {
    const Seen now = look(file);
    if (now == accepted || !now.exists) {
      pending_.erase(file); // back as it was, or gone for the moment (a rebuild in progress)
      continue;
    }
    auto p = pending_.find(file);
    if (p != pending_.end() && p->second == now) {
      accepted = now;
      pending_.erase(p);
      replaced.push_back(file);
    } else
      pending_[file] = now;
  }
  return replaced;
}

} // namespace kestrin::serve
