// The modules we ship, one row each, in the order of the built-in panel: the
// table the build writes from modules.cmake at the project's root
// (cmake/module_manifest.cmake). The built-in panel places the modules from
// it and its background draws their screens, cases, labels and plates from
// it; the tests ask it how many modules there are and hold each module to
// what its row says it reads and sends.
#pragma once

#include <span>
#include <string_view>

#include "gauge_records.h"

namespace kestrin {

struct ModuleRow {
  std::string_view name;        // the deliverable: <name>.gau, <name>.so
  std::string_view gauge;       // the gauge's name inside the module, as a panel.cfg names it
  std::string_view description; // what the module is, as its version resource says
  bool on_panel;                // placed on the built-in panel's window, at x, y
  int x, y;
  // What the built-in panel draws behind it ("screen", "case" or nothing),
  // the lettering under it ("BEACON") and the title of the plate it shares
  // with its neighbours ("EXTERIOR LIGHTS").
  std::string_view behind, label, group;
  std::span<const UINT32> tokens;          // the host variables it reads
  std::span<const UINT32> events;          // the key events it sends
  std::span<const std::string_view> named; // the named variables it registers or binds
};

// Every row, in the list's order.
std::span<const ModuleRow> module_manifest();

// The row of a module, or null.
inline const ModuleRow* find_module_row(std::string_view name) {
  for (const ModuleRow& row : module_manifest())
    if (row.name == name) return &row;
  return nullptr;
}

} // namespace kestrin
