// What every verb that runs a panel shares: where the panel comes from, the
// flight state it starts from and the steps run on it, as command-line
// options. The steps themselves run in host/script/step_runner.h.
//
//   CLI::App* verb = app.add_subcommand("trace", "...");
//   PanelOptions options;
//   add_panel_options(*verb, options);   // --panel --gauge --gauges --scenario --no-cruise --rate
//                                        // and the steps --set --named --update --click --timeline
//   ... after parsing: options.resolve(); then load_panel and run_steps(panel, options.steps, ...).
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "script/step.h"

namespace kestrin {

struct PanelOptions {
  std::filesystem::path gauges_dir;
  std::optional<std::filesystem::path> panel;
  std::vector<std::string> gauges;
  std::optional<std::filesystem::path> scenario;
  bool no_cruise = false;
  double rate = 18; // panel updates a second: the pace of a timeline, and serve's
  // Filled by resolve(): the cruise state, the scenario's steps, the
  // command line's steps in their order, and an update at the end if the
  // last step was not one.
  std::vector<Step> steps;

  // After parsing: reads the scenario and puts the steps in order. Throws std::runtime_error.
  void resolve();

private:
  friend void add_panel_options(CLI::App& verb, PanelOptions& options);
  CLI::App* verb_ = nullptr;
  std::vector<CLI::Option*> step_options_; // --set --named --update --click --timeline
};

// Adds the panel options and the steps to a verb, and the help text that
// explains the steps and lists the readable variable names.
void add_panel_options(CLI::App& verb, PanelOptions& options);

// The help text on steps and variable names, for verbs that take steps some other way.
std::string steps_help();

// Builds the panel the options name: the gauges in a row, a panel.cfg, or the built-in panel.
void load_panel(Panel& panel, const PanelOptions& options);

// The command line after the program's name, as main received it.
void remember_command_line(int argc, char** argv);

// A module named on the Linux command line that is built for Windows: an
// error that says how to run the Windows workbench instead, with the command.
void refuse_windows_module(const std::string& module);

// The script that runs the Windows workbench under Wine: the source folder's
// tools/kestrin-wine by its full path where this workbench was built there,
// so a command that names it runs from any folder.
std::string windows_workbench_script();

// An argument as one word of a shell command line, quoted where it must be.
std::string shell_word(const std::string& argument);

// This command line run by the Windows workbench under Wine: the source
// folder's tools/kestrin-wine (by its full path where this workbench was
// built there) and the arguments as given, which it takes from any folder.
std::string windows_workbench_command();

} // namespace kestrin
