// kestrin-panel render: runs the steps on a panel and writes one window of
// it as a PNG.
#include <cstdio>
#include <memory>
#include <set>

#include "files/output_file.h"
#include "panel_options.h"
#include "panel_pictures.h"
#include "script/step_runner.h"
#include "verbs.h"

namespace kestrin {

namespace {

// Parsing the command line fills these fields; run() reads them afterwards, from the verb's
// callback.
struct RenderVerb {
  PanelOptions panel;
  DrawingOptions drawing;
  std::optional<std::filesystem::path> output;

  void run() {
    panel.resolve();
    Sim sim;
    Panel p(sim, panel.gauges_dir);
    load_panel(p, panel);
    // A line goes to stderr once, however often it comes: a problem repeated over 500 updates
    // prints a single time.
    std::set<std::string> told;
    auto tell = [&told](const std::string& line) {
      if (told.insert(line).second) std::fprintf(stderr, "kestrin-panel: %s\n", line.c_str());
    };
    PanelPictures pictures(p, drawing, tell);
    // Render steps draw at their place among the steps, while the picture written after the run
    // shows the panel's final state.
    run_steps(p, panel.steps,
              {.render_step = [&](const RenderStep& r) { pictures.write(r.path); },
               .after_update =
                   [&](const UpdateRecord& r, std::span<const Step>, const UpdateStep&, int) {
                     for (const std::string& problem : r.problems) tell(problem);
                   }});
    const std::filesystem::path path = output.value_or("panel.png");
    pictures.write(path);
    // Only the default path is announced; with -o given, nothing is printed here.
    if (!output)
      std::printf("kestrin-panel: wrote %s of the panel, %d x %d, to %s\n", pictures.window_name().c_str(),
                  pictures.image().width(), pictures.image().height(), std::filesystem::absolute(path).string().c_str());
    finish_stdout();
  }
};

} // namespace

void add_render_verb(CLI::App& app) {
  // Shared ownership keeps the options alive after this function returns: CLI11 writes into them
  // while parsing, and the callback reads them later still.
  auto r = std::make_shared<RenderVerb>();
  CLI::App* verb = app.add_subcommand("render", "Run steps on a panel and draw one of its windows to a PNG.");
  add_panel_options(*verb, r->panel);
  verb->add_option("-o,--output", r->output, "the PNG to write (default: panel.png in the current folder)")
      ->type_name("FILE.png");
  add_drawing_options(*verb, r->drawing);
  verb->callback([r] { r->run(); });
}

} // namespace kestrin
