// kestrin-panel: the panel workbench.
//
//   kestrin-panel inspect MODULE
//   kestrin-panel check PANEL.CFG [--gauges DIR]
//   kestrin-panel trace [panel options] [steps] [-o FILE]
//   kestrin-panel render [panel options] [steps] [drawing options] [-o FILE.png]
//
// Panel options:
//   --panel FILE        a panel.cfg layout (default: the built-in regional jet panel)
//   --gauge MODULE      place a module (a name in the gauges folder, or a path); repeatable
//   --gauges DIR        where modules are found (default: ../gauges beside this program)
//   --scenario FILE     a JSON scenario: panel, flight state and a script
//   --no-cruise         start from zeros rather than the built-in cruise state
// Steps, run in the order given, after the scenario's own:
//   --set NAME=VALUE    a host variable, by name or token number
//   --named NAME=VALUE  a named variable
//   --update N          N panel updates
//   --click X,Y         a left click at a panel point
//   --click GAUGE:X,Y   a left click at a point of one gauge (its id or module name)
// One update follows the last step if the last step was not an update.
// Drawing options (render, and the render steps of a scenario):
//   --font FILE             one TrueType font for every string (default: Liberation Sans for Arial)
//   --outline elements      each element's bounds and chain number
//   --outline mouse         child mouse rectangles with their cursors
//   --window N              which panel window to draw: 2 is [Window02], vc01 [VCockpit01] (default: the first)
// render writes the panel as it stands after the steps, to panel.png unless -o says otherwise.
#include <cstdio>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../loader/gauge_module.h"
#include "../panel/panel.h"
#include "../render/panel_renderer.h"
#include "../trace/trace.h"
#include "check.h"
#include "executable_dir.h"
#include "inspect.h"
#include "scenario.h"

using namespace kestrin;
namespace fs = std::filesystem;

namespace {

int usage(const char* why = nullptr) {
  if (why) std::fprintf(stderr, "kestrin-panel: %s\n", why);
  std::fputs("usage: kestrin-panel inspect MODULE\n"
             "       kestrin-panel check PANEL.CFG [--gauges DIR]\n"
             "       kestrin-panel trace [--panel FILE | --gauge MODULE ...] [--gauges DIR] [--scenario FILE]\n"
             "                           [--set NAME=VALUE] [--named NAME=VALUE] [--update N] [--click [GAUGE:]X,Y] [-o FILE]\n"
             "       kestrin-panel render [the options of trace] [--no-cruise] [--font FILE] [--outline elements|mouse]\n"
             "                            [--window N|vcNN] [-o FILE.png]\n",
             stderr);
  return 2;
}

struct Options {
  fs::path gauges_dir = executable_dir() / ".." / "gauges";
  std::optional<fs::path> panel;
  std::vector<std::string> gauges;
  std::vector<Step> steps;
  std::optional<fs::path> output;
  bool cruise = true;
  std::string window; // empty: the first
  render::RenderSettings drawing;
};

Options parse_options(int argc, char** argv, int first) {
  Options o;
  std::optional<Scenario> scenario;
  std::vector<Step> cli_steps;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--panel") o.panel = value();
    else if (arg == "--gauge") o.gauges.push_back(value());
    else if (arg == "--gauges") o.gauges_dir = value();
    else if (arg == "--scenario") scenario = read_scenario(value());
    else if (arg == "--set") cli_steps.push_back(parse_set(value()));
    else if (arg == "--named") cli_steps.push_back(parse_named(value()));
    else if (arg == "--update") {
      const std::string n = value();
      const double count = parse_value(n, "--update");
      if (count < 1 || count != static_cast<int>(count)) throw std::runtime_error("--update needs a count of 1 or more");
      cli_steps.push_back(UpdateStep{static_cast<int>(count)});
    } else if (arg == "--click") cli_steps.push_back(parse_click(value()));
    else if (arg == "--no-cruise") o.cruise = false;
    else if (arg == "--font") o.drawing.font = value();
    else if (arg == "--outline") {
      const std::string what = value();
      if (what == "elements") o.drawing.outline_elements = true;
      else if (what == "mouse") o.drawing.outline_mouse = true;
      else throw std::runtime_error("--outline takes elements or mouse, not '" + what + "'");
    } else if (arg == "--window") o.window = value();
    else if (arg == "-o") o.output = value();
    else throw std::runtime_error("unknown option " + arg);
  }
  if (o.cruise) {
    const auto cruise = cruise_state();
    o.steps.assign(cruise.begin(), cruise.end());
  }
  if (scenario) {
    if (!o.panel && o.gauges.empty()) o.panel = scenario->panel, o.gauges = scenario->gauges;
    o.steps.insert(o.steps.end(), scenario->steps.begin(), scenario->steps.end());
  }
  o.steps.insert(o.steps.end(), cli_steps.begin(), cli_steps.end());
  if (o.steps.empty() || !std::holds_alternative<UpdateStep>(o.steps.back())) o.steps.push_back(UpdateStep{1});
  return o;
}

// Draws the panel on demand; the first draw decodes the bitmaps.
class PanelPictures {
public:
  PanelPictures(Panel& panel, const Options& o, render::Report report)
      : panel_(panel), window_(o.window), settings_(o.drawing) {
    settings_.report = std::move(report);
  }
  void write(const fs::path& path) {
    if (!renderer_) renderer_ = std::make_unique<render::PanelRenderer>(settings_);
    renderer_->draw(panel_, require_window(panel_.windows(), window_));
    if (auto why = render::write_png(path, renderer_->image())) throw std::runtime_error(*why);
  }

private:
  Panel& panel_;
  std::string window_;
  render::RenderSettings settings_;
  std::unique_ptr<render::PanelRenderer> renderer_;
};

// After each update: what to do with its record.
using RecordSink = std::function<void(const UpdateRecord&)>;

void run_steps(Panel& panel, const std::vector<Step>& steps, PanelPictures& pictures, const RecordSink& sink) {
  for (const Step& step : steps) {
    if (auto* s = std::get_if<SetStep>(&step)) panel.sim().set_token(s->token, s->value);
    else if (auto* n = std::get_if<NamedStep>(&step)) {
      if (!panel.sim().set_named(n->name, n->value)) panel.sim().own_named(n->name, n->value);
    } else if (auto* c = std::get_if<ClickStep>(&step)) {
      if (c->gauge.empty()) panel.click(c->x, c->y);
      else panel.click_gauge(c->gauge, c->x, c->y);
    } else if (auto* u = std::get_if<UpdateStep>(&step)) {
      for (int k = 0; k < u->count; ++k) {
        panel.update();
        sink(panel.take_record());
      }
    } else if (auto* r = std::get_if<RenderStep>(&step)) {
      pictures.write(r->path);
    }
  }
}

void load_panel(Panel& panel, const Options& o) {
  if (!o.gauges.empty()) panel.add_gauges_in_a_row(o.gauges);
  else if (o.panel) panel.add_layout(read_panel_cfg(*o.panel));
  // The built-in panel shows the gauges whose modules are there.
  else panel.add_layout(builtin_panel_layout(), true);
}

int run_trace(const Options& o) {
  Sim sim;
  Panel panel(sim, o.gauges_dir);
  load_panel(panel, o);
  std::ofstream file;
  if (o.output) {
    file.open(*o.output, std::ios::binary);
    if (!file) throw std::runtime_error("cannot write " + o.output->string());
  }
  std::ostream& out = o.output ? static_cast<std::ostream&>(file) : std::cout;
  // What drawing cannot draw shows in the trace, like every other problem.
  PanelPictures pictures(panel, o, [&panel](const std::string& line) { panel.report_problem(line); });
  run_steps(panel, o.steps, pictures, [&](const UpdateRecord& r) { out << trace_text(panel, r) << '\n'; });
  panel.kill();
  out << kill_text(panel, panel.take_record()) << '\n';
  return 0;
}

int run_render(const Options& o) {
  Sim sim;
  Panel panel(sim, o.gauges_dir);
  load_panel(panel, o);
  std::set<std::string> told;
  auto tell = [&told](const std::string& line) {
    if (told.insert(line).second) std::fprintf(stderr, "kestrin-panel: %s\n", line.c_str());
  };
  PanelPictures pictures(panel, o, tell);
  run_steps(panel, o.steps, pictures, [&](const UpdateRecord& r) {
    for (const std::string& problem : r.problems) tell(problem);
  });
  pictures.write(o.output.value_or("panel.png"));
  return 0;
}

} // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // Traces are compared byte for byte with the Linux workbench's: no CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc < 2) return usage();
  const std::string verb = argv[1];
  try {
    if (verb == "inspect") {
      if (argc != 3) return usage("inspect takes one module");
      auto module = GaugeModule::load(argv[2], panel_service_table());
      print_inspection(*module, std::cout);
      return 0;
    }
    if (verb == "check") return run_check(argc, argv);
    if (verb == "trace") return run_trace(parse_options(argc, argv, 2));
    if (verb == "render") return run_render(parse_options(argc, argv, 2));
    if (verb == "--help" || verb == "help") return usage(), 0;
    return usage(("unknown verb " + verb).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrin-panel: %s\n", e.what());
    return 1;
  }
}
