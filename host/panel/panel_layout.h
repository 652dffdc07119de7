// Panel layouts as aircraft write their panel.cfg:
//
//   [Window Titles]
//   Window00=Main Panel
//
//   [Window00]
//   file=panel_background.bmp      // drawn under the gauges
//   size_mm=1100                   ; height from the bitmap's aspect
//   position=7
//   visible=1
//   ident=MAIN_PANEL
//   gauge00=pfd!kestrin, 40, 120
//   gauge01=beacon_light_switch!KESTRIN, 40, 560, 17, 42
//   gauge02=combi!kestrin, 405, 96, 95        // a width alone keeps the gauge's aspect
//
//   [VCockpit01]
//   size_mm=512,512
//   pixel_size=512,512
//   texture=$VC01
//   gauge00=standby_attitude!KESTRIN, 0, 0
//
//   [VIEWS]
//   VIEW_FORWARD_WINDOWS=MAIN_PANEL
//
// A UTF-8 byte-order mark, CR LF line ends, tabs, and `;` or `//` comments
// (trailing ones too) are read as the simulator reads them; section and key
// names in any letter case. Each gauge line names the module and the gauge in
// it, its place on the window and optionally the size to draw it at. size_mm
// is the window's size in the pixels the gauges are placed in; a virtual
// cockpit section is drawn at its texture size (pixel_size, else size_mm).
//
// Every problem of a file is found in one pass and named with file:line.
// A problem the panel can run with (a key given twice: the first one holds,
// as the simulator's reader keeps it) is a warning; one it cannot (a gauge
// line it cannot read, a place outside the panel) is an error, and a file
// with errors is refused with all of them at once.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrin {

// The largest panel, each way: places and sizes beyond it are refused.
constexpr int kMaxPanelSide = 16384;

struct GaugePlacement {
  std::string id;     // gauge00, ...
  std::string module; // the module's file name without suffix, in any letter case
  std::string gauge;  // the gauge's name inside the module
  int x = 0, y = 0;
  int width = 0, height = 0; // 0: the gauge's own size; a width alone keeps its aspect
};

struct PanelWindow {
  std::string name; // Window00, VCockpit01
  int width = 0, height = 0; // 0: as far as the gauges reach
  std::vector<GaugePlacement> gauges;
  bool virtual_cockpit = false;
  std::string title;                 // from [Window Titles]
  std::optional<std::string> position, visible, ident, zorder, texture;
  std::string background_file;       // file= as written
  std::string background_where;      // "file:line" of file=
  std::filesystem::path background;  // the bitmap found for it; empty when none
  bool decorated = false;            // the workbench's own panel: its sheet, bezels and labels
  std::string where;                 // "file:line" of the section header
};

struct PanelLayout {
  std::vector<PanelWindow> windows; // in the file's order
  std::vector<std::pair<std::string, std::string>> views; // [VIEWS], as written
  std::vector<std::string> warnings; // "file:line: ..."
  std::map<std::string, std::string> gauge_lines; // "Window00/gauge03" -> "file:line" of its gauge line
  std::filesystem::path folder;     // the panel's folder, where its bitmaps are found
};

// A panel.cfg that cannot be used: every error, and the warnings found with them.
class PanelCfgError : public std::runtime_error {
public:
  PanelCfgError(std::vector<std::string> errors, std::vector<std::string> warnings);
  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

private:
  std::vector<std::string> errors_, warnings_;
};

// Throws PanelCfgError naming the file and line of everything it cannot read.
PanelLayout parse_panel_cfg(const std::string& text, const std::string& origin);
// The file, and its windows' background bitmaps found in its folder in any
// letter case (a missing one is a warning); a window given only a width
// takes its height from its bitmap's aspect. Throws std::runtime_error when
// the file cannot be read.
PanelLayout read_panel_cfg(const std::filesystem::path& path);

// The window a command line names: "2" or "02" is [Window02], "vc01" is
// [VCockpit01], or a section name in any case. -1 when there is none.
int find_window(const std::vector<PanelWindow>& windows, const std::string& which);

// As find_window, or std::runtime_error naming the windows there are; an empty name is the first window.
int require_window(const std::vector<PanelWindow>& windows, const std::string& which);

// The regional jet's panel: every module the module list places on it.
const std::string& default_panel_cfg();
// It as a layout: its windows decorated with the workbench's panel sheet, bezels and labels.
PanelLayout builtin_panel_layout();

} // namespace kestrin
