// kestrin-panel trace: runs the steps on a panel and writes one JSON line per
// update (host/trace/trace.h), to stdout or a file.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "files/output_file.h"
#include "panel_options.h"
#include "panel_pictures.h"
#include "script/step_runner.h"
#include "sim/token_names.h"
#include "trace/trace.h"
#include "verbs.h"

namespace kestrin {

namespace {

struct TraceVerb {
  PanelOptions panel;
  DrawingOptions drawing;
  std::optional<std::filesystem::path> output;
  bool elements = false;

  void run() {
    panel.resolve();
    Sim sim;
    Panel p(sim, panel.gauges_dir);
    load_panel(p, panel);
    // Written beside its name and put in place when whole (files/output_file.h).
    std::optional<OutputFile> file;
    if (output) file.emplace(*output);
    std::ostream& out = file ? file->stream() : std::cout;
    TraceWriter trace(out, TraceOptions{elements});
    // What drawing cannot draw shows in the trace, like every other problem.
    PanelPictures pictures(p, drawing, [&p](const std::string& line) { p.report_problem(line); });
    run_steps(p, panel.steps,
              {.render_step = [&](const RenderStep& r) { pictures.write(r.path); },
               .after_update = [&](const UpdateRecord& r, std::span<const Step> before, const UpdateStep& u,
                                   int index) { trace.write(p, r, before, u, index); }});
    // The last line: the gauges' pre-kill and kill routines, with what they did.
    p.kill();
    trace.write_kill(p, p.take_record());
    trace.flush();
    if (file) file->commit();
    else finish_stdout();
  }
};

} // namespace

void add_trace_verb(CLI::App& app) {
  auto t = std::make_shared<TraceVerb>();
  CLI::App* verb = app.add_subcommand(
      "trace", "Run steps on a panel and write one JSON line per update: what every gauge read, did and showed.");
  add_panel_options(*verb, t->panel);
  verb->add_option("-o,--output", t->output, "write the trace here rather than to stdout")->type_name("FILE");
  verb->add_flag("--elements", t->elements,
                 "also say what each element drew: needle angles, moving-image offsets, slider and sprite shifts, "
                 "pictures, text boxes");
  add_drawing_options(*verb, t->drawing);
  std::string events = "\nKey events by name, as the trace names them (number  name  meaning):\n";
  for (const KeyEventName& n : key_event_names()) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-6u %-22.*s %.*s\n", n.event, static_cast<int>(n.name.size()), n.name.data(),
                  static_cast<int>(n.meaning.size()), n.meaning.data());
    events += line;
  }
  verb->footer(steps_help() + events);
  verb->callback([t] { t->run(); });
}

} // namespace kestrin
