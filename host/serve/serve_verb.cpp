/*
 * Adds the "serve" verb to the command line and, when it is chosen, turns what was parsed into the
 * server's options and runs the server. The parser writes straight into the fields of one shared
 * ServeVerb, and nothing is derived from them until run(), which the verb's callback calls after
 * parsing. run() resolves the panel options before copying them, settles the tests folder, then
 * stays in the server until it is interrupted.
 */
#include "serve_verb.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/executable_dir.h"
#include "cli/panel_options.h"
#include "cli/panel_pictures.h"
#include "serve.h"

namespace kestrin {

namespace {

// KESTRIN_TEST_MODULE_POLL_MS, for the workbench's own tests only: the module
// files looked at every so many milliseconds (10 to 10000) instead of twice a
// second, so a test's rebuild is taken in a tenth of a second.
std::chrono::milliseconds module_poll_interval(std::chrono::milliseconds fallback) {
  const char* text = std::getenv("KESTRIN_TEST_MODULE_POLL_MS");
  if (!text) return fallback;
  int ms = 0;
  const char* end = text + std::strlen(text);
  // from_chars skips no leading space, and the at != end test refuses trailing text: "250" gives
  // 250 ms, while "250ms" stops at the 'm' and is refused, as are an empty value and one too large
  // for an int.
  const auto [at, ec] = std::from_chars(text, end, ms);
  if (ec != std::errc() || at != end || ms < 10 || ms > 10000)
    throw std::runtime_error(std::string("KESTRIN_TEST_MODULE_POLL_MS: '") + text +
                             "' is not a number of milliseconds from 10 to 10000");
  return std::chrono::milliseconds(ms);
}

struct ServeVerb {
  PanelOptions panel;
  DrawingOptions drawing;
  serve::ServeOptions serving;
  std::filesystem::path tests_folder = ".";
  // Owned by the parser; their count() tells an option that was typed from one left at its
  // default.
  const CLI::Option* gauges_given = nullptr;
  const CLI::Option* tests_given = nullptr;

  void run() {
    panel.resolve();
    serving.panel.gauges_dir = panel.gauges_dir;
    // The callback holds this object, so the object must outlive the server; it does, as run()
    // waits in run_serve.
    serving.panel.load_panel = [this](Panel& p) { load_panel(p, panel); };
    serving.panel.initial_steps = panel.steps; // their render steps draw nothing here
    serving.panel.drawing = drawing.settings();
    serving.panel.rate = panel.rate;
    serving.panel.workbench = executable_path(); // rebuilt modules are tried in a child of this program
    serving.watch_interval = module_poll_interval(serving.watch_interval);
    // "Save as test" writes only into this folder, and says where before the page can ask.
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no folder and gets the message
    // below rather than a filesystem exception.
    if (!std::filesystem::is_directory(tests_folder, ec))
      throw std::runtime_error("--tests: " + tests_folder.string() + " is not a folder");
    std::filesystem::path folder = std::filesystem::absolute(tests_folder).lexically_normal();
    // Normalizing can leave a trailing slash: "." in /work becomes "/work/", whose filename is
    // empty, and the parent is then "/work".
    if (folder.filename().empty()) folder = folder.parent_path();
    serving.tests = {folder, panel.gauges_dir, gauges_given->count() > 0, panel.panel, panel.gauges, executable_path()};
    std::fprintf(stderr, "kestrin-panel: tests saved from the page go to %s%s\n", folder.string().c_str(),
                 tests_given->count() > 0 ? "" : " (the current folder; --tests DIR names another)");
    serve::run_serve(serving);
  }
};

} // namespace

void add_serve_verb(CLI::App& app) {
  // The parser keeps references to these fields after this function returns; the callback's copy
  // of the pointer keeps them alive.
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
  s->tests_given = verb->add_option("--tests", s->tests_folder,
                                    "the folder \"Save as test\" writes test folders into (default: the current folder)")
                       ->type_name("DIR");
  // Must follow add_panel_options: get_option throws for an option not yet added.
  s->gauges_given = verb->get_option("--gauges");
  verb->callback([s] { s->run(); });
}

} // namespace kestrin
