// kestrin-panel inspect: a module's records as readable tables.
#pragma once

#include <ostream>

#include "../loader/gauge_module.h"

namespace kestrin {

void print_inspection(const GaugeModule& module, std::ostream& out);

} // namespace kestrin
