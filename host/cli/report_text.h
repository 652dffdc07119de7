// Text put into the reports' markup (the HTML page, the JUnit XML): what a
// run printed, gauge texts and paths among it, which may hold any bytes.
#pragma once

#include <string>
#include <string_view>

namespace kestrin {

// Escaped for an XML or HTML text or attribute: &, <, >, " and ' as
// entities, control characters XML cannot hold left out, and bytes that are
// not UTF-8 as U+FFFD.
std::string xml_text(std::string_view text);

} // namespace kestrin
