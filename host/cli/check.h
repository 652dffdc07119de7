// kestrin-panel check PANEL.CFG: what the workbench makes of an aircraft's
// panel.cfg, without drawing it. Every window with its size, title, place
// keys and background bitmap, every gauge with its id, module, place and the
// size it is drawn at (or why it is left out), the [VIEWS] section, and every
// warning with its file:line. The gauges are loaded and installed, so a
// module that is not there or holds no such gauge shows as it would on the
// panel. A file that cannot be read is its errors, each with file:line, and
// exit status 1.
#pragma once

#include <filesystem>
#include <ostream>

#include "panel/panel.h"

namespace kestrin {

// The report for a panel built from the layout.
void print_check(const std::filesystem::path& cfg, const PanelLayout& layout, const Panel& panel, std::ostream& out);

// The check of one panel.cfg: the report on stdout, or its errors on stderr and 1.
int check_panel(const std::filesystem::path& cfg, const std::filesystem::path& gauges_dir);

} // namespace kestrin
