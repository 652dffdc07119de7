// kestrin-panel inspect: a module's records as readable tables, and what
// installing and updating its gauge once shows of it: the gauge's size, its
// gauge variable table in refresh order, the named variables it registers
// or binds, and the problems the panel found (the same lines trace, render
// and lint give).
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "loader/gauge_module.h"

namespace kestrin {

// What one install and one update of the gauge on a panel of its own showed.
struct GaugeRun {
  int width = 0, height = 0;           // bitmap 256
  std::vector<UINT32> gauge_variables; // tokens, in the order pre-update refreshed them
  std::vector<std::string> named;      // one line per named variable the gauge registered or bound
  std::vector<std::string> problems;   // what the panel said, in the words of every verb
};

// The inspection of the module at path: its records, and the run of its gauge
// where the gauge can be placed on a panel (else why it cannot).
void inspect_module(const std::filesystem::path& path, std::ostream& out);

void print_inspection(const GaugeModule& module, const std::optional<GaugeRun>& run, const std::string& why_no_run,
                      std::ostream& out);

// The names of the bits set in a flags word, for inspection: "default|hidden".
std::string image_flag_names(UINT32 flags);
std::string text_flag_names(UINT32 flags);
std::string mouse_flag_names(UINT32 flags);

} // namespace kestrin
