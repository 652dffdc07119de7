/*
 * Reads one panel configuration, builds a Panel from it and reports as text which gauges were
 * placed. check_panel parses the file into a PanelLayout, hands that to the Panel and passes both
 * to print_check, because the layout lists what was asked for and the panel holds what came of it.
 * The two are matched by the id "window/gauge", and a listed gauge without a counterpart in the
 * panel counts as left out. A closing note covers left-out gauges for which a build for another
 * platform was found.
 */
#include "check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "executable_dir.h"
#include "panel/panel_folder.h"
#include "panel_options.h"

namespace kestrin {

namespace {

std::string size_text(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string window_line(const PanelWindow& w, std::pair<int, int> size) {
  std::string line = "[" + w.name + "]";
  if (!w.title.empty()) line += " \"" + w.title + "\"";
  line += ": " + size_text(size.first, size.second) + " pixels";
  // A zero in either dimension marks the window as sized by its gauges; the size printed before
  // this is the one the panel worked out.
  if (w.width == 0 || w.height == 0) line += " (as far as its gauges reach)";
  if (w.texture) line += ", texture " + *w.texture;
  if (!w.background_file.empty())
    line += ", background " + w.background_file + (w.background.empty() ? " (not drawn)" : "");
  std::string keys;
  // The pairs hold pointers to the settings: *value asks whether the key was given and **value is
  // its text, so a key present with empty text is still listed.
  for (const auto& [name, value] : {std::pair{"position", &w.position}, std::pair{"visible", &w.visible},
                                    std::pair{"ident", &w.ident}, std::pair{"zorder", &w.zorder}})
    if (*value) keys += (keys.empty() ? "" : ", ") + std::string(name) + " " + **value;
  if (!keys.empty()) line += "; " + keys;
  return line;
}

// The line number a warning names after "file:", 0 when it names none.
long line_of(const std::string& warning, const std::string& file) {
  // The prefix must stand at the very start. With file "panel.cfg", the warning "panel.cfg:12:
  // text" gives 12, as strtol stops at the second colon; without digits there it gives 0.
  if (warning.rfind(file + ":", 0) != 0) return 0;
  return std::strtol(warning.c_str() + file.size() + 1, nullptr, 10);
}

std::string padded(std::string s, std::size_t width) {
  // Pads but never cuts: text longer than the column pushes the rest of the line right, and the
  // added space still keeps the columns apart.
  if (s.size() < width) s.resize(width, ' ');
  return s + " ";
}

} // namespace

void print_check(const std::filesystem::path& cfg, const PanelLayout& layout, const Panel& panel, std::ostream& out) {
  std::size_t placed = 0, listed = 0;
  for (const PanelWindow& w : layout.windows) listed += w.gauges.size();
  placed = panel.gauges().size();
  out << "panel " << cfg.string() << ": " << layout.windows.size() << " windows, " << placed << " of " << listed
      << " gauges placed, " << panel.warnings().size() << " warnings\n";
  std::map<std::string, const GaugeInstance*> by_id;
  for (const auto& g : panel.gauges()) by_id.emplace(g->id, g.get());
  for (std::size_t i = 0; i < layout.windows.size(); ++i) {
    const PanelWindow& w = layout.windows[i];
    // Window i of the layout is looked up as window i of the panel, so the panel must have been
    // given this layout first.
    out << window_line(w, panel.window_size(static_cast<int>(i))) << "\n";
    for (const GaugePlacement& p : w.gauges) {
      const std::string id = w.name + "/" + p.id;
      const auto found = by_id.find(id);
      const GaugeInstance* g = found == by_id.end() ? nullptr : found->second;
      out << "  " << padded(id, 20) << padded(p.module + "!" + p.gauge, 30)
          << padded(std::to_string(p.x) + ", " + std::to_string(p.y), 12);
      if (g) out << size_text(g->drawn_width(), g->drawn_height()) << "\n";
      else out << "left out\n";
    }
  }
  if (!layout.views.empty()) {
    out << "[VIEWS]\n";
    for (const auto& [key, value] : layout.views) out << "  " << key << "=" << value << "\n";
  }
  if (!panel.warnings().empty()) {
    // In the file's order, whether reading the file or loading its gauges found them.
    std::vector<std::string> warnings = panel.warnings();
    // Warnings without a line number compare as 0 and come first; the stable sort keeps those with
    // equal numbers in the order they were raised.
    std::stable_sort(warnings.begin(), warnings.end(), [&](const std::string& a, const std::string& b) {
      return line_of(a, cfg.string()) < line_of(b, cfg.string());
    });
    out << "warnings:\n";
    for (const std::string& w : warnings) out << "  " << w << "\n";
  }
}

int check_panel(const std::filesystem::path& cfg, const std::filesystem::path& gauges_dir) {
  PanelLayout layout;
  try {
    layout = read_panel_cfg(cfg);
  } catch (const PanelCfgError& e) {
    for (const std::string& line : e.errors()) std::fprintf(stderr, "kestrin-panel: %s\n", line.c_str());
    for (const std::string& line : e.warnings()) std::fprintf(stderr, "kestrin-panel: warning: %s\n", line.c_str());
    // Only an unreadable configuration yields 1. Warnings and left-out gauges are part of the
    // report, and the result stays 0.
    return 1;
  }
  Sim sim;
  Panel panel(sim, gauges_dir);
  panel.add_layout(layout);
  print_check(cfg, layout, panel, std::cout);
  // Left out because only the other platform's builds are there: say which workbench reads them.
  std::size_t other_builds = 0;
  std::string platform, suffix;
  for (const PanelWindow& w : layout.windows)
    for (const GaugePlacement& p : w.gauges) {
      const std::string id = w.name + "/" + p.id;
      const bool placed =
          std::any_of(panel.gauges().begin(), panel.gauges().end(), [&](const auto& g) { return g->id == id; });
      // A placed gauge skips the search. Each match raises the count, while platform and suffix
      // keep the values of the last one for the message below.
      if (auto other = placed ? std::nullopt : find_other_build(p.module, ModuleFolders{gauges_dir, {layout.folder}}))
        ++other_builds, platform = other->platform, suffix = other->file.extension().string();
    }
  if (other_builds > 0) {
    std::cout << "\n"
              << other_builds << (other_builds == 1 ? " gauge is" : " gauges are") << " left out for modules built for "
              << platform << " (" << suffix << "); this workbench loads " << kModuleSuffix << " files.\n";
#if !defined(_WIN32)
    std::cout << "Run the Windows workbench on this panel:\n  " << windows_workbench_command() << "\n"
              << "or give --gauges the Linux modules' folder (the default, "
              << (executable_dir() / ".." / "gauges").lexically_normal().string() << ", which ./build.sh fills).\n";
#endif
  }
  return 0;
}

} // namespace kestrin
