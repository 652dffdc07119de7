// The panel as the live page drives it: one panel updated at the panel rate
// (or paused and stepped), its windows drawn after every update, each
// gauge's picture kept with a version that moves only when its pixels
// change, and one event per update saying what changed. The flight state
// comes from the page's steps, from the built-in demo flight or from a
// timeline being replayed. Modules rebuilt in the gauges folder are reloaded
// in place (module_watch.h), each tried first in a child workbench
// (loader/trial_load.h).
//
// The live panel contains crashes (loader/crash_report.h): a gauge whose code
// crashes is stopped and shown as failed, the rest of the panel runs on, and
// a good rebuild of its module brings it back. At the start and at a reset
// every module is tried in one child workbench before the panel loads it, so
// a module whose loading crashes is not loaded here at all. A gauge whose
// module did not load keeps its place, failed, and its file is watched as
// any other: a good build brings it in.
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

#include "loader/crash_report.h"
#include "loader/trial_load.h"
#include "module_watch.h"
#include "panel/panel.h"
#include "render/panel_renderer.h"
#include "script/step.h"
#include "script/step_runner.h"
#include "script/timeline.h"
#include "script/timeline_recorder.h"

namespace kestrin::serve {

struct LivePanelConfig {
  std::filesystem::path gauges_dir;
  std::function<void(Panel&)> load_panel; // places the gauges
  std::vector<Step> initial_steps;        // the cruise state, the scenario, --set ...
  render::RenderSettings drawing;
  double rate = 18;                // updates a second
  std::filesystem::path workbench; // the program modules are tried in; empty: loaded without a trial
};

enum class FlightSource { steps, demo, replay };

// The page's controls (POST /api/control); those not given stay as they are.
struct Controls {
  std::optional<bool> paused, step, outline_elements, outline_mouse, replay_playing, reset, recording;
  std::optional<double> rate, replay_position;
  std::optional<FlightSource> flight;
};

class LivePanel {
public:
  explicit LivePanel(LivePanelConfig config);
  ~LivePanel();

  // One update when running (the demo or replay values first); the event to push, or nullopt when paused.
  std::optional<Json> tick();
  // One update whatever the pause: the event it makes.
  Json update_now();

  // Back to the start state without leaving serve: the panel built again
  // from its modules' files (each loaded anew, as at start), a fresh flight
  // state, the start steps (cruise, the scenario, --set ...) run, flying by
  // steps. Update numbers run on. The events to push: a reset marker, then
  // the start steps' updates.
  std::vector<Json> reset();

  // Applies steps after checking all of them: on a RequestError nothing has changed.
  // Returns the events of the updates the steps ran.
  std::vector<Json> apply(const std::vector<Step>& steps);

  // Applies the page's controls after checking all of them: on a
  // RequestError nothing has changed. A step control is the caller's to run
  // (update_now), after the others.
  // A reset comes first; the events to push are its own.
  std::vector<Json> control(const Controls& controls);
  bool paused() const { return paused_; }
  double rate() const { return rate_; }
  // An uploaded timeline, read on any thread (it touches no panel); throws RequestError.
  static Timeline read_timeline_upload(const std::string& text);
  void play_timeline(Timeline timeline); // starts replay at 0, playing
  // The last recording stopped (a recording started forgets it), as a timeline.
  const std::optional<Timeline>& recording() const { return recording_; }

  Json state() const;
  Json inspect(const std::string& gauge) const; // throws RequestError (404)
  std::string cursor_at(int window, double x, double y) const;
  // A window by number (2 is Window02) or name (vc01, VCockpit01); throws RequestError (404).
  int window_named(const std::string& which) const;

  // PNG bytes of a window as last drawn; throws RequestError (404).
  const std::string& window_png(int window);
  // One gauge as last drawn, alone: transparent where it draws nothing, at
  // the size it is placed at; throws RequestError (404).
  const std::string& gauge_png(const std::string& gauge);
  // The window's pixels over one gauge's rectangle, as last drawn (the gauges
  // beneath and the outlines included): the page's tile of that gauge, whose
  // version moves when its pixels change; throws RequestError (404).
  const std::string& tile_png(const std::string& gauge);

  // Looks for rebuilt or removed modules and at the trials under way; the
  // events to push (a reload, a module that failed to load, one removed).
  std::vector<Json> check_modules();

  // For measuring: how long the last update, its drawing and encodes took.
  int update_count() const { return update_base_ + panel_->update_count(); }

private:
  struct Picture {
    int window = 0;
    render::Rect rect;
    render::Image pixels;
    int version = 0;
    std::string png; // encoded on demand for this version
    bool png_current = false;
  };

  // A new panel that keeps the places of gauges whose modules do not load,
  // its modules tried in a child workbench first (where there is one).
  void make_panel();
  // How the live panel runs steps: the flight's values before each update,
  // the pictures and the event after it; render steps draw nothing.
  StepHandlers handlers(std::vector<Json>& events);
  Json run_update();
  void fly();
  Json update_event(const UpdateRecord& record);
  void draw_and_compare(std::vector<std::string>& changed);
  void remake_renderers();
  void set_overlays(bool elements, bool mouse);
  // How many named and host variables the steps would create; throws RequestError past the bounds.
  std::pair<std::size_t, std::size_t> variables_created_by(const std::vector<Step>& steps) const;
  Json variables_json() const;
  GaugeInstance* gauge_named(const std::string& name) const;
  void watch_modules();
  // Whether every gauge of the file waits for it: none has its module loaded.
  bool only_waiting_for(const std::filesystem::path& file) const;
  void reload(const ModuleFile& file, std::vector<Json>& events);
  // A build that did not load, said on the page; tell_waiting: the gauges waiting for it are told why too.
  void refuse_reload(const std::filesystem::path& file, const std::string& why, std::vector<Json>& events,
                     bool tell_waiting = true);
  void forget_problems_of(const std::filesystem::path& file);

  struct Trial {
    ModuleFile file;
    std::unique_ptr<TrialLoad> load;
  };

  CrashContainment containment_; // before the panel: its first load is contained too
  LivePanelConfig config_;
  Sim sim_; // declared first: it outlives the panel that reads it
  std::unique_ptr<Panel> panel_;
  int update_base_ = 0;                                             // updates run before the last reset
  std::map<int, std::unique_ptr<render::PanelRenderer>> renderers_; // by window
  std::map<int, std::string> window_pngs_;
  std::map<int, int> window_png_update_;
  std::map<std::string, Picture> pictures_; // by gauge id: the page's tiles
  struct Alone {
    std::string png;
    int update = -1;
  };
  std::map<std::string, Alone> alone_; // by gauge id: each gauge alone, drawn when asked for
  std::map<std::string, int> reloads_; // by gauge id
  std::map<std::string, std::vector<std::pair<UINT32, double>>> tables_; // by gauge id: its lookup_var reads, last update
  std::vector<std::string> reload_problems_;
  ModuleWatch watch_;
  std::map<std::filesystem::path, Trial> trials_; // by module file: the newest build under trial

  bool paused_ = false;
  double rate_ = 18;
  bool outline_elements_ = false, outline_mouse_ = false;
  FlightSource source_ = FlightSource::steps;
  double flight_time_ = 0; // seconds into the demo or the replay
  Timeline timeline_;
  std::unique_ptr<TimelinePlayer> player_; // flies timeline_
  bool replay_playing_ = false;
  // What the page sends and the flights set, while a recording runs; the last one stopped.
  std::optional<TimelineRecorder> recorder_;
  std::optional<Timeline> recording_;

  std::map<UINT32, double> sent_tokens_;
  std::map<std::string, std::int32_t> sent_named_;
  // Variables the page's steps created, which live as long as the panel.
  std::size_t created_named_ = 0, created_tokens_ = 0;
};

// The most named variables, and host variables by token number, a client may create.
constexpr std::size_t kMostCreatedVariables = 1024;
// The longest name of a named variable a client creates.
constexpr std::size_t kLongestCreatedName = 256;

// The workbench's name for a key event ("toggle_beacon_lights"); empty for one it does not know.
std::string key_event_label(UINT32 event);

} // namespace kestrin::serve
