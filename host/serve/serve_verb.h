// kestrin-panel serve: the live page as a verb of the command line, with the
// panel options and steps of trace and the drawing options of render.
#pragma once

#include <CLI/CLI.hpp>

namespace kestrin {

void add_serve_verb(CLI::App& app);

} // namespace kestrin
