// printf-style text for the verbs' tables and lines, within a line's length.
#pragma once

#include <string>

namespace kestrin {

// The text, cut at 511 characters.
std::string fmt(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

} // namespace kestrin
