/*
 * Formats into a fixed buffer on the stack; vsnprintf cuts longer text and still ends it with a
 * null.
 */
#include "formatted.h"

#include <cstdarg>
#include <cstdio>

namespace kestrin {

std::string fmt(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

} // namespace kestrin
