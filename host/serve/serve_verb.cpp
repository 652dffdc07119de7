#include "serve_verb.h"

#include <memory>

#include "cli/executable_dir.h"
#include "cli/panel_options.h"
#include "cli/panel_pictures.h"
#include "serve.h"

namespace kestrin {

namespace {

struct ServeVerb {
  PanelOptions panel;
  DrawingOptions drawing;
  serve::ServeOptions serving;

  void run() {
    panel.resolve();
    serving.panel.gauges_dir = panel.gauges_dir;
    serving.panel.load_panel = [this](Panel& p) { load_panel(p, panel); };
    serving.panel.initial_steps = panel.steps; // their render steps draw nothing here
    serving.panel.drawing = drawing.settings();
    serving.panel.rate = panel.rate;
    serving.panel.workbench = executable_path(); // rebuilt modules are tried in a child of this program
    serve::run_serve(serving);
  }
};

} // namespace

void add_serve_verb(CLI::App& app) {
  auto s = std::make_shared<ServeVerb>();
  CLI::App* verb = app.add_subcommand(
      "serve", "Run the panel live for a browser: fly it, click it, watch what it does, with rebuilt modules reloaded.");
  add_panel_options(*verb, s->panel);
  add_drawing_options(*verb, s->drawing);
  verb->add_option("--port", s->serving.port, "the port to serve on; 0 picks a free one")
      ->type_name("N")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  verb->add_option("--host", s->serving.host,
                   "the address to serve on; beyond loopback it is reachable from other machines, and answers only a client "
                   "with the token of its serving line")
      ->type_name("ADDR")
      ->capture_default_str();
  verb->add_flag("--token", s->serving.token,
                 "ask for the token on loopback too (another user of this machine can reach loopback)");
  verb->callback([s] { s->run(); });
}

} // namespace kestrin
