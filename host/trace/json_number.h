// FLOAT64 values for the trace: finite values as JSON numbers in their
// shortest round-trip form, the others as the strings "NaN", "Infinity"
// and "-Infinity", which JSON has no numbers for.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>

namespace kestrin {

inline nlohmann::ordered_json json_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  return v;
}

} // namespace kestrin
