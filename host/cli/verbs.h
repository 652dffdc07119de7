// The workbench's verbs. Each adds itself to the command line with its
// options and help, and runs when it is the verb given; a verb that fails
// throws std::runtime_error with a one-line reason (or CLI::RuntimeError
// with its exit status, having said why itself).
#pragma once

#include <CLI/CLI.hpp>

namespace kestrin {

void add_inspect_verb(CLI::App& app);
void add_lint_verb(CLI::App& app);
void add_check_verb(CLI::App& app);
void add_trace_verb(CLI::App& app);
void add_render_verb(CLI::App& app);
void add_test_verb(CLI::App& app);
void add_trial_load_verb(CLI::App& app); // the live panel's trial of a rebuilt module, run as a child

} // namespace kestrin
