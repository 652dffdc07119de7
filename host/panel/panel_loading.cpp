// Putting gauges on the panel: the modules found by name in any letter case
// (the gauges folder first, then the panel's own folder, as an aircraft
// keeps its modules beside its panel.cfg), a panel.cfg's windows with their
// gauges, each gauge id qualified by its window, and what could not be
// loaded said once with its file:line while the rest of the panel runs.
#include <algorithm>
#include <cmath>
#include <map>

#include "panel.h"
#include "panel_folder.h"

namespace kestrin {

int GaugeInstance::drawn_height() const {
  if (placement.height > 0) return placement.height;
  if (placement.width > 0 && width > 0)
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(placement.width) * height / width)));
  return height;
}

std::filesystem::path Panel::module_path(const std::string& module_name) const {
  std::filesystem::path path = module_name;
  if (path.has_parent_path() || path.extension() == kModuleSuffix) return path;
  if (auto found = find_module(module_name, ModuleFolders{gauges_dir_, panel_folders_})) return *found;
  return gauges_dir_ / (module_name + kModuleSuffix); // not there: loading it says so
}

void Panel::warn(const std::string& warning) {
  warnings_.push_back(warning);
  report_problem(warning);
}

void Panel::add_layout(const PanelLayout& layout, bool skip_missing_modules) {
  if (!layout.folder.empty()) panel_folders_.push_back(layout.folder);
  for (const std::string& w : layout.warnings) warn(w);
  // Each module name found once, however many gauges name it (in any letter case, as written).
  struct Found {
    std::filesystem::path path;
    bool there = false;
  };
  std::map<std::string, Found> found;
  std::vector<std::filesystem::path> there;
  for (const PanelWindow& from : layout.windows)
    for (const GaugePlacement& placement : from.gauges) {
      auto [at, fresh] = found.try_emplace(placement.module);
      if (!fresh) continue;
      std::error_code ec;
      at->second.path = module_path(placement.module);
      at->second.there = std::filesystem::exists(at->second.path, ec);
      if (at->second.there) there.push_back(at->second.path);
    }
  try_modules(there);
  std::vector<std::string> not_built;
  for (const PanelWindow& from : layout.windows) {
    const int index = static_cast<int>(windows_.size());
    PanelWindow window = from;
    window.gauges.clear();
    windows_.push_back(window);
    for (const GaugePlacement& placement : from.gauges) {
      const auto at = found.find(placement.module);
      const std::filesystem::path& path = at->second.path;
      GaugePlacement p = placement;
      p.id = window.name + "/" + placement.id;
      const auto line = layout.gauge_lines.find(p.id);
      const std::string where = line == layout.gauge_lines.end() ? "" : line->second + ": ";
      // What was not loaded is left out, or, where the panel keeps their places, waits for its file.
      const auto not_loaded = [&](const std::string& why) {
        warn(where + why + (keep_waiting_ ? "; its place is kept until the module loads" : "; the gauge is left out"));
        if (!keep_waiting_) return;
        add_waiting_gauge(p, index, path, why);
        windows_[static_cast<std::size_t>(index)].gauges.push_back(p);
      };
      if (!at->second.there) {
        if (skip_missing_modules)
          not_built.push_back(placement.module);
        else
          not_loaded(p.id + ": no module '" + placement.module +
                     "': " + missing_module_reason(placement.module, ModuleFolders{gauges_dir_, panel_folders_}));
        continue;
      }
      try {
        add_gauge_of(module_at(path), p, index);
        windows_[static_cast<std::size_t>(index)].gauges.push_back(p);
      } catch (const LoadError& e) {
        const std::string why = e.what();
        const std::string who = why.rfind(p.id, 0) == 0 ? "" : p.id + " (" + placement.module + "!" + placement.gauge + "): ";
        not_loaded(who + why);
      }
    }
  }
  tried_.clear();
  // The workbench's own panel draws what is built, and says what is not.
  if (!not_built.empty()) {
    std::size_t listed = 0;
    for (const PanelWindow& w : layout.windows) listed += w.gauges.size();
    std::string list;
    for (const std::string& m : not_built) list += (list.empty() ? "" : ", ") + m;
    warn("the built-in panel: " + std::to_string(not_built.size()) + " of its " + std::to_string(listed) +
         " modules are not built in " + gauges_dir_.lexically_normal().string() + " (" + list + "); " +
         (not_built.size() == 1 ? "its gauge is" : "their gauges are") + " left out");
  }
}

void Panel::add_gauges_in_a_row(const std::vector<std::string>& modules) {
  PanelWindow window;
  window.name = "Window00";
  window.decorated = true; // the workbench's own arrangement
  row_window_ = static_cast<int>(windows_.size());
  windows_.push_back(window);
  std::vector<std::filesystem::path> paths;
  for (const std::string& m : modules) paths.push_back(module_path(m));
  try_modules(paths);
  for (std::size_t i = 0; i < modules.size(); ++i) {
    const GaugePlacement placement{(i < 10 ? "gauge0" : "gauge") + std::to_string(i), modules[i], "", 0, 0, 0, 0};
    if (!keep_waiting_) {
      add_gauge(placement, row_window_);
      continue;
    }
    try {
      add_gauge(placement, row_window_);
    } catch (const LoadError& e) {
      const GaugeInstance& g = add_waiting_gauge(placement, row_window_, module_path(modules[i]), e.what());
      warn(g.failure + "; its place is kept until the module loads");
    }
  }
  tried_.clear();
  lay_out_row();
}

void Panel::lay_out_row() {
  constexpr int kGap = 8;
  if (row_window_ < 0) return;
  PanelWindow& window = windows_[static_cast<std::size_t>(row_window_)];
  window.gauges.clear();
  window.width = window.height = 0;
  int x = 0;
  for (auto& g : gauges_) {
    if (g->window != row_window_) continue;
    g->placement.x = x;
    window.gauges.push_back(g->placement);
    window.width = x + g->width;
    window.height = std::max(window.height, g->height);
    x += g->width + kGap;
  }
}

std::pair<int, int> Panel::window_size(int window) const {
  if (window < 0 || window >= static_cast<int>(windows_.size())) return {0, 0};
  const PanelWindow& w = windows_[static_cast<std::size_t>(window)];
  int width = w.width, height = w.height;
  // A window without a size (or without a height) is as large as its gauges reach.
  if (width > 0 && height > 0) return {width, height};
  int reach_x = 0, reach_y = 0;
  for (const auto& g : gauges_) {
    if (g->window != window) continue;
    reach_x = std::max(reach_x, g->placement.x + g->drawn_width());
    reach_y = std::max(reach_y, g->placement.y + g->drawn_height());
  }
  return {width > 0 ? width : reach_x, height > 0 ? height : reach_y};
}

GaugeInstance* Panel::find_gauge(const std::string& id_or_module) const {
  for (auto& g : gauges_)
    if (g->id == id_or_module) return g.get();
  // gauge03 alone, where one window holds it
  GaugeInstance* only = nullptr;
  int matches = 0;
  for (auto& g : gauges_) {
    const auto slash = g->id.rfind('/');
    if (slash != std::string::npos && g->id.compare(slash + 1, std::string::npos, id_or_module) == 0)
      only = g.get(), ++matches;
  }
  if (matches == 1) return only;
  for (auto& g : gauges_)
    if (g->module_name() == id_or_module) return g.get();
  return nullptr;
}

} // namespace kestrin
