// A module's records checked against its image before the panel uses them:
// the gauge header and name, every element of the chain (the whole record of
// its kind), every child list up to its terminating null, the mouse
// rectangle list up to its end marker, each needle's nonlinearity rows. A
// walk that would leave the image, or pass the caps the panel keeps, is a
// load error naming the module and the element.
#pragma once

#include <string>

#include "gauge_records.h"
#include "module_image.h"

namespace kestrin {

// Throws LoadError "MODULE: element N (KIND): ...".
void check_gauge_records(const GAUGEHDR& gauge, const ModuleImage& image, const std::string& module);

} // namespace kestrin
