/*
 * Turns the parsed command line into the list of steps a verb runs and the panel it runs them on.
 * One table drives the step options: add_panel_options registers an option for each row and keeps
 * the pointers in row order, and resolve() uses a pointer's position to find the row that turns
 * its text into steps. resolve() must follow parsing, since it reads the parser's results, and
 * load_panel must follow resolve(), which may take the panel and gauges from the scenario. The
 * remembered arguments serve the message that points a Windows module to the other workbench.
 */
#include "panel_options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "executable_dir.h"
#include "script/cruise_state.h"
#include "script/scenario.h"
#include "script/step_runner.h"
#include "script/timeline.h"
#include "sim/token_names.h"

namespace kestrin {

namespace {

// The step options, in the order --help lists them, each with the steps its text stands for.
struct StepOption {
  const char *name, *type, *help;
  // A plain function pointer, so the lambdas in the table capture nothing and get the rate as an
  // argument. One text may append many steps, as a timeline does.
  void (*add)(const std::string& text, double rate, std::vector<Step>& steps);
};
// The row order also ties this table to step_options_: entry i there must be the option registered
// from row i here, or resolve() would parse a text with the wrong function.
const StepOption kStepOptions[] = {
    {"--set", "NAME=VALUE", "a host variable, by readable name (listed below) or token number",
     [](const std::string& text, double, std::vector<Step>& steps) { steps.push_back(parse_set(text)); }},
    {"--named", "NAME=VALUE", "a named variable, a 32-bit whole number (apu, seatbelts, ...)",
     [](const std::string& text, double, std::vector<Step>& steps) { steps.push_back(parse_named(text)); }},
    {"--update", "N", "N panel updates",
     [](const std::string& text, double, std::vector<Step>& steps) {
       steps.push_back(UpdateStep{update_count(parse_value(text, "--update"), "--update")});
     }},
    {"--click", "[GAUGE:]X,Y",
     "a left click: X,Y in panel pixels, or GAUGE:X,Y in one gauge's own pixels (GAUGE: its id or module name)",
     [](const std::string& text, double, std::vector<Step>& steps) { steps.push_back(parse_click(text)); }},
    {"--timeline", "FILE",
     "a recorded flight (JSON or CSV of time, variables and clicks), one update per 1/rate seconds of it (its own "
     "rate when it was recorded at one)",
     [](const std::string& text, double rate, std::vector<Step>& steps) {
       TimelineStep t{std::filesystem::path(text).filename().string(), text};
       // The file is read while the options resolve, so an unreadable timeline fails before any
       // step runs.
       t.timeline = std::make_shared<const Timeline>(read_timeline(text));
       const Step step = std::move(t);
       const auto flown = fly_timelines({&step, 1}, rate);
       steps.insert(steps.end(), flown.begin(), flown.end());
     }},
};

} // namespace

std::string steps_help() {
  std::string help =
      "Steps run in the order given, after the scenario's own, e.g.\n"
      "  --set airspeed=123.5 --update 2 --click beacon_light_switch:5,10 --set 61=90 --named apu=2\n"
      "Values may also be NaN, Infinity or -Infinity. One update follows the last step when that step is\n"
      "not an update. Unless --no-cruise, the flight state\n"
      "starts from the cruise state: 250 knots climbing through 12000 feet, heading 90, baro 29.92 in / 1013 mb.\n"
      "\n"
      "Host variables by readable name (token  name  meaning):\n";
  for (const TokenName& n : token_names()) {
    char line[160];
    // The precisions carry the lengths of name and meaning, so neither has to end in a zero byte.
    std::snprintf(line, sizeof line, "  %-4u %-24.*s %.*s\n", n.token, static_cast<int>(n.name.size()), n.name.data(),
                  static_cast<int>(n.meaning.size()), n.meaning.data());
    help += line;
  }
  return help;
}

// The parser keeps references to the fields of o and writes to them while parsing, so o must stay
// at the same address until then.
void add_panel_options(CLI::App& verb, PanelOptions& o) {
  o.verb_ = &verb;
  // Set before --gauges is registered, because that option's default text is made from it.
  o.gauges_dir = executable_dir() / ".." / "gauges";
  verb.add_option("--panel", o.panel, "a panel.cfg layout (default: the built-in regional jet panel)")
      ->type_name("FILE");
  // One value per occurrence: a vector option would otherwise also take the plain arguments that
  // follow it.
  verb.add_option("--gauge", o.gauges, "place a module: a name in the gauges folder, or a file; repeatable")
      ->type_name("MODULE")
      ->type_size(1)
      ->allow_extra_args(false);
  verb.add_option("--gauges", o.gauges_dir, "where modules are found by name")
      ->type_name("DIR")
      ->default_str(o.gauges_dir.lexically_normal().string());
  verb.add_option("--scenario", o.scenario, "a JSON scenario: panel, flight state and a script of steps")
      ->type_name("FILE");
  verb.add_flag("--no-cruise", o.no_cruise, "start from zeros rather than the built-in cruise state");
  verb.add_option("--rate", o.rate, "panel updates a second: serve's live rate, and the pace a timeline is flown at")
      ->type_name("HZ")
      ->check(CLI::Range(1.0, 60.0))
      ->capture_default_str();
  // TakeAll with one value per occurrence makes results() hold one string for each time the option
  // was given, which resolve() relies on when it indexes them.
  for (const StepOption& step : kStepOptions)
    o.step_options_.push_back(verb.add_option(step.name, step.help)
                                  ->type_name(step.type)
                                  ->type_size(1)
                                  ->allow_extra_args(false)
                                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                                  ->group("Steps, in the order given"));
  verb.footer(steps_help());
}

void PanelOptions::resolve() {
  steps.clear();
  if (!no_cruise) {
    const auto cruise = cruise_state();
    steps.assign(cruise.begin(), cruise.end());
  }
  if (scenario) {
    const Scenario s = read_scenario(*scenario);
    // The scenario's panel and gauges come as a pair, and only when the command line names
    // neither: a single --gauge sets both aside.
    if (!panel && gauges.empty()) panel = s.panel, gauges = s.gauges;
    const auto flown = fly_timelines(s.steps, rate);
    steps.insert(steps.end(), flown.begin(), flown.end());
  }
  for (const std::string& g : gauges) refuse_windows_module(g);
  // The steps in command-line order: each occurrence of a step option, in turn.
  std::map<const CLI::Option*, std::size_t> taken;
  // parse_order() has an entry for each occurrence. For --set a=1 --update 2 --set b=3 it gives
  // set, update, set; taken counts 0, 0, 1, so the second --set reads results()[1].
  for (const CLI::Option* option : verb_->parse_order()) {
    const auto which = std::find(step_options_.begin(), step_options_.end(), option);
    // Options such as --panel and --rate are in the parse order too, but stand for no step.
    if (which == step_options_.end()) continue;
    const std::size_t i = taken[option]++;
    kStepOptions[which - step_options_.begin()].add(option->results().at(i), rate, steps);
  }
  add_final_update(steps);
}

// Gauges win over a layout when both are set, so --gauge together with --panel shows the row of
// gauges.
void load_panel(Panel& panel, const PanelOptions& o) {
  if (!o.gauges.empty()) panel.add_gauges_in_a_row(o.gauges);
  else if (o.panel) panel.add_layout(read_panel_cfg(*o.panel));
  // The built-in panel shows the gauges whose modules are there.
  else panel.add_layout(builtin_panel_layout(), true);
}

namespace {
std::vector<std::string> command_line_args;
}

// Skips argv[0], so argc must be at least 1.
void remember_command_line(int argc, char** argv) { command_line_args.assign(argv + 1, argv + argc); }

std::string windows_workbench_script() {
  // A build folder is build/PRESET/dist/bin under the sources.
  std::error_code ec;
  // The four steps up go from bin to dist, PRESET, build and then the sources.
  const std::filesystem::path script = executable_dir() / ".." / ".." / ".." / ".." / "tools" / "kestrin-wine";
  return std::filesystem::exists(script, ec) ? std::filesystem::weakly_canonical(script, ec).string()
                                             : std::string("tools/kestrin-wine");
}

std::string shell_word(const std::string& a) {
  // An empty argument needs quotes as well, or the shell would drop it.
  const bool plain = !a.empty() && a.find_first_of(" \t'\"$`\\;&|<>()*?[]{}~!#") == std::string::npos;
  if (plain) return a;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string windows_workbench_command() {
  std::string command = windows_workbench_script();
  for (const std::string& a : command_line_args) command += " " + shell_word(a);
  return command;
}

void refuse_windows_module(const std::string& module) {
#if defined(_WIN32)
  (void)module;
#else
  std::string ext = std::filesystem::path(module).extension().string();
  // Lower case, so that .GAU is refused as well; the unsigned char parameter keeps tolower from
  // getting a negative value.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext != ".gau") return;
  std::string command = windows_workbench_command();
  // With no remembered arguments there is no command to repeat, so a pattern with the module's
  // name stands in.
  if (command_line_args.empty()) command += " VERB ... " + module;
  throw std::runtime_error(module + " is a module built for Windows; this Linux workbench loads Linux modules (" +
                           std::string(kModuleSuffix) + ").\nRun the Windows workbench on it:\n  " + command);
#endif
}

} // namespace kestrin
