// The panel as the live page drives it: one panel updated at the panel rate
// (or paused and stepped), its windows drawn after every update, each
// gauge's picture kept with a version that moves only when its pixels
// change, and one event per update saying what changed. The flight state
// comes from the page's steps, from the built-in demo flight or from a
// timeline being replayed. Modules rebuilt in the gauges folder are reloaded
// in place (module_watch.h).
//
// Everything here runs on the server's one thread: no locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../cli/scenario.h"
#include "../cli/timeline.h"
#include "../panel/panel.h"
#include "../render/panel_renderer.h"
#include "module_watch.h"

namespace kestrin::serve {

struct LivePanelConfig {
  std::filesystem::path gauges_dir;
  std::function<void(Panel&)> load_panel; // places the gauges
  std::vector<Step> initial_steps;        // the cruise state, the scenario, --set ...
  render::RenderSettings drawing;
  double rate = 18; // updates a second
};

enum class FlightSource { steps, demo, replay };

class LivePanel {
public:
  explicit LivePanel(LivePanelConfig config);
  ~LivePanel();

  // One update when running (the demo or replay values first); the event to push, or nullopt when paused.
  std::optional<Json> tick();
  // One update whatever the pause: the event it makes.
  Json update_now();

  // Applies steps after checking all of them: on a RequestError nothing has changed.
  // Returns the events of the updates the steps ran.
  std::vector<Json> apply(const std::vector<Step>& steps);

  // Page controls.
  void set_paused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }
  void set_rate(double rate); // throws RequestError for a rate outside 1 to 60
  double rate() const { return rate_; }
  void set_overlays(bool elements, bool mouse);
  bool outline_elements() const { return outline_elements_; }
  bool outline_mouse() const { return outline_mouse_; }
  void set_flight(FlightSource source); // demo or steps; replay via load_timeline
  void load_timeline(const std::string& text); // throws RequestError; starts replay at 0, playing
  void set_replay(std::optional<bool> playing, std::optional<double> position);
  FlightSource flight() const { return source_; }
  bool has_timeline() const { return !timeline_.moments.empty(); }

  Json state() const;
  Json inspect(const std::string& gauge) const; // throws RequestError (404)
  std::string cursor_at(int window, double x, double y) const;
  // A window by number (2 is Window02) or name (vc01, VCockpit01); throws RequestError (404).
  int window_named(const std::string& which) const;

  // PNG bytes of a window or of one gauge as last drawn; throws RequestError (404).
  const std::string& window_png(int window);
  const std::string& gauge_png(const std::string& gauge);

  // Looks for rebuilt modules; the events to push (a reload, or a module that failed to load).
  std::vector<Json> check_modules();

  // For measuring: how long the last update, its drawing and encodes took.
  int update_count() const { return panel_->update_count(); }

private:
  struct Picture {
    int window = 0;
    render::Rect rect;
    render::Image pixels;
    int version = 0;
    std::string png; // encoded on demand for this version
    bool png_current = false;
  };

  Json run_update();
  void draw_and_compare(std::vector<std::string>& changed);
  void remake_renderers();
  void apply_one(const Step& step, std::vector<Json>& events);
  void check_steps(const std::vector<Step>& steps) const;
  Json variables_json() const;
  GaugeInstance* gauge_named(const std::string& name) const;

  LivePanelConfig config_;
  Sim sim_;
  std::unique_ptr<Panel> panel_;
  std::map<int, std::unique_ptr<render::PanelRenderer>> renderers_; // by window
  std::map<int, std::string> window_pngs_;
  std::map<int, int> window_png_update_;
  std::map<std::string, Picture> pictures_; // by gauge id
  std::map<std::string, int> reloads_;     // by gauge id
  std::map<std::string, std::vector<std::pair<UINT32, double>>> tables_; // by gauge id: its lookup_var reads, last update
  std::vector<std::string> reload_problems_;
  ModuleWatch watch_;

  bool paused_ = false;
  double rate_ = 18;
  bool outline_elements_ = false, outline_mouse_ = false;
  FlightSource source_ = FlightSource::steps;
  double flight_time_ = 0; // seconds into the demo or the replay
  Timeline timeline_;
  bool replay_playing_ = false;

  std::map<UINT32, double> sent_tokens_;
  std::map<std::string, std::int32_t> sent_named_;
};

// The workbench's name for a key event ("toggle_beacon_lights"); empty for one it does not know.
std::string key_event_label(UINT32 event);

} // namespace kestrin::serve
