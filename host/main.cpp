// kestrin-panel: the panel workbench. Each verb lives in its own file
// (cli/verbs.h lists them; the live page's is serve/serve_verb.h); this is the
// program around them: the command line, help, and one line for every error.
//
//   kestrin-panel --help
//   kestrin-panel --version
//   kestrin-panel inspect MODULE
//   kestrin-panel lint MODULE... [--json]
//   kestrin-panel check PANEL.CFG [--gauges DIR]
//   kestrin-panel trace [panel options] [steps] [--elements] [-o FILE]
//   kestrin-panel render [panel options] [steps] [drawing options] [-o FILE.png]
//   kestrin-panel test [PATH...] [--accept] [--report DIR] [--junit FILE]
//   kestrin-panel serve [panel options] [steps] [drawing options] [--port N] [--host ADDR] [--rate HZ]
//   kestrin-panel VERB --help
#include <cstdio>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "cli/panel_options.h"
#include "cli/verbs.h"
#include "loader/crash_report.h"
#include "serve/serve_verb.h"

using namespace kestrin;

int main(int argc, char** argv) {
#if defined(_WIN32)
  // Traces are compared byte for byte with the Linux workbench's: no CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  install_crash_report();
  remember_command_line(argc, argv);
  CLI::App app{"kestrin-panel: the panel workbench. It loads gauge modules the way the simulator does, drives them "
               "with flight state, draws them, dispatches clicks and traces what they do.",
               "kestrin-panel"};
  app.set_version_flag("--version", std::string("kestrin-panel ") + KESTRIN_VERSION, "print the version and stop");
  app.require_subcommand(1);
  // A path such as /home/me/panel.cfg is a path on every platform, never a /option.
  app.allow_windows_style_options(false);
  app.footer("Run 'kestrin-panel VERB --help' for a verb's options, the steps and the variable names.");
  add_inspect_verb(app);
  add_lint_verb(app);
  add_check_verb(app);
  add_trace_verb(app);
  add_render_verb(app);
  add_test_verb(app);
  add_serve_verb(app);
  add_trial_load_verb(app);
  try {
    if (argc > 1 && argv[1][0] != '-') {
      std::string verbs;
      bool known = false;
      for (const CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (!verb->get_group().empty()) verbs += (verbs.empty() ? "" : ", ") + verb->get_name();
        known = known || verb->get_name() == argv[1];
      }
      if (!known) throw CLI::ExtrasError("unknown verb '" + std::string(argv[1]) + "': the verbs are " + verbs, 2);
    }
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code(); // the verb has said why
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return 0;
  } catch (const CLI::CallForHelp&) {
    // The help of the verb asked for, or of the program.
    const CLI::App* verb = nullptr;
    for (const CLI::App* sub : app.get_subcommands())
      if (sub->parsed()) verb = sub;
    std::cout << (verb ? verb->help() : app.help());
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "kestrin-panel: %s\n", e.what());
    std::fprintf(stderr, "Run 'kestrin-panel --help' or 'kestrin-panel VERB --help'.\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrin-panel: %s\n", e.what());
    return 1;
  }
  return 0;
}
