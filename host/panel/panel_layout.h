// Panel layouts in the simulator's panel.cfg style:
//
//   [Window00]
//   size_mm=1100,640
//   gauge00=pfd!kestrin, 40, 120
//   gauge01=beacon_light_switch!KESTRIN, 40, 560, 17, 42
//
// Each gauge line names the module and the gauge in it, its place on the
// window and optionally the size to draw it at (the gauge's own size if left
// out). size_mm is the window's size in the pixels the gauges are placed in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrin {

struct GaugePlacement {
  std::string id;     // gauge00, ...
  std::string module; // the module's file name without suffix
  std::string gauge;  // the gauge's name inside the module
  int x = 0, y = 0;
  int width = 0, height = 0; // 0: the gauge's own size
};

struct PanelWindow {
  std::string name; // Window00
  int width = 0, height = 0;
  std::vector<GaugePlacement> gauges;
};

struct PanelLayout {
  std::vector<PanelWindow> windows;
};

// Throws std::runtime_error naming the file and line of anything it cannot read.
PanelLayout parse_panel_cfg(const std::string& text, const std::string& origin);
PanelLayout read_panel_cfg(const std::filesystem::path& path);

// The regional jet's panel with all twenty gauges.
const std::string& default_panel_cfg();

} // namespace kestrin
