// A module's records checked against its image before the panel uses them:
// the gauge header and name, every element of the chain (the whole record of
// its kind), every child list up to its terminating null, the mouse
// rectangle list up to its end marker, each needle's nonlinearity rows. A
// walk that would leave the image, or pass the caps the panel keeps, is a
// load error naming the module and the element.
//
// The check goes on past a fault wherever what follows can still be read
// safely (the elements beside one whose record lies outside, the mouse
// rectangles after a broken chain), so lint can say every fault at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gauge_records.h"
#include "module_image.h"

namespace kestrin {

// One fault of a module's records.
struct RecordFault {
  std::string record; // "element 3 (needle)", "mouse rectangle 4"; empty for the gauge as a whole
  std::string what;   // "its nonlinearity table of 9 rows runs past the end of the module's image"
  // "MODULE: element 3 (needle): ...", as a load error says it.
  std::string line(const std::string& module) const { return module + ": " + (record.empty() ? "" : record + ": ") + what; }
};

// Every fault, in the order the walk meets them.
std::vector<RecordFault> gauge_record_faults(const GAUGEHDR& gauge, const ModuleImage& image);

// Records in an element's failure list before its end (a record of failure
// key 0), read inside the image; nullopt when the list has no end there
// within kMaxFailureRecords.
constexpr int kMaxFailureRecords = 64;
std::optional<int> failure_list_length(const ELEMENT_HEADER& e, const ModuleImage& image);

// Throws LoadError with the first fault: "MODULE: element N (KIND): ...".
void check_gauge_records(const GAUGEHDR& gauge, const ModuleImage& image, const std::string& module);

} // namespace kestrin
