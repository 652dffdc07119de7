// kestrin-panel serve: the live panel page. The panel runs at the panel rate
// and a browser at http://127.0.0.1:PORT/ shows it, drives its flight state,
// clicks its gauges and follows what they do; modules rebuilt in the gauges
// folder are reloaded as they change.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "live_panel.h"
#include "test_saving.h"

namespace kestrin::serve {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8018; // 0: any free port
  bool token = false; // ask for a token on loopback too (beyond loopback it is always asked)
  // How often the module files are looked at for a rebuild (two looks see one), and a trial load for its end.
  std::chrono::milliseconds watch_interval{500};
  LivePanelConfig panel;
  TestPlace tests; // where "Save as test" writes, and how the test finds the panel
};

// Serves until interrupted (Ctrl-C); returns the exit status.
int run_serve(const ServeOptions& options);

} // namespace kestrin::serve
