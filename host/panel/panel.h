// Gauges on a panel, driven in the simulator's order.
//
// Installing a gauge sends pre-install (2) and pre-initialize (4). Each panel
// update applies the key events queued since the last one, advances the tick
// counter and then, gauge by gauge: pre-update (6), every element's own
// variables refreshed and its update callbacks called, pre-draw (10); last,
// the stand-in for the APU gauge writes "apu" (sim/apu_stand_in.h). A
// click goes to the child mouse rectangle under the point. Everything a
// gauge does through the panel services is recorded for the trace.
//
// Where crashes are contained (the live panel, crash_report.h), a crash in a
// gauge's code stops every gauge of that module: they share its code and its
// state. A stopped gauge is not called again (no update, click or kill); it
// keeps its place and its last picture until its module is reloaded.
//
// Where the panel keeps the places of gauges whose modules do not load (the
// live panel), such a gauge is placed without a module, failed with the
// reason, and waits for its module's file to load; the batch verbs leave it
// out with a warning.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "loader/crash_report.h"
#include "loader/element_kinds.h"
#include "loader/gauge_module.h"
#include "loader/module_bitmaps.h"
#include "loader/service_table.h"
#include "panel_layout.h"
#include "service_call.h"
#include "sim/apu_stand_in.h"
#include "sim/sim.h"

namespace kestrin {

using Json = nlohmann::ordered_json;

// The host's text buffer of a string element; the gauges write at most 206 bytes.
constexpr std::size_t kTextBufferCapacity = 256;

// One element after an update: the values its callbacks returned, its hidden bit, its text.
struct ElementState {
  ELEMENT_HEADER* element = nullptr;
  int axes = 0;
  double values[3] = {0, 0, 0};
  bool hidden = false;
  // Drawn as the update left it: not hidden, and every bitmap it names for
  // its values carried and readable (loader/element_drawing.h).
  bool drawn = false;
  std::string text;
};

struct GaugeInstance {
  std::string id;
  GaugeModule* module = nullptr;     // null while it waits for its module to load
  std::filesystem::path waiting_for; // the module file it waits for, while it does
  GaugePlacement placement;
  int window = 0;
  int width = 0, height = 0;                    // the gauge's own size: its root bitmap
  std::shared_ptr<const ModuleBitmaps> bitmaps; // the module's, each id's size or why it cannot be read
  std::vector<char> drawable;                   // by element: what it names is there, whatever its values
  std::vector<ELEMENT_HEADER*> elements;
  std::vector<ElementState> states;
  std::vector<char*> text_buffers; // each string element's host buffer, by element; null for the others
  bool installed = false;
  std::string failure; // the crash that stopped it; empty while it runs
  int lookups = 0;     // lookup_var calls in the current update
  // The named variables it bound (initialize_var_by_name) and the storage each was given, null when none.
  std::vector<std::pair<std::string, void*>> bound;

  GAUGEHDR& gauge() const { return module->gauge(); }
  // Its module's name and file, loaded or waited for.
  std::string module_name() const { return module ? module->name() : waiting_for.stem().string(); }
  const std::filesystem::path& module_file() const { return module ? module->path() : waiting_for; }
  int drawn_width() const { return placement.width > 0 ? placement.width : width; }
  // A width alone keeps the gauge's aspect.
  int drawn_height() const;
  // Panel pixels to the gauge's own pixels, for a gauge drawn at another size.
  double gauge_x(double panel_x) const { return (panel_x - placement.x) * width / drawn_width(); }
  double gauge_y(double panel_y) const { return (panel_y - placement.y) * height / drawn_height(); }
};

struct ClickOutcome {
  double x = 0, y = 0; // panel pixels
  std::string gauge;   // empty: no gauge under the point
  double gauge_x = 0, gauge_y = 0;
  int rect = -1; // index in the gauge's mouse-rectangle list; -1: none
  SINT32 cursor = CURSOR_NONE;
  SINT32 result = 0;
  // The named variables the gauge has bound, with what their storage held as
  // the click came: what its mouse function reads there (nullopt: no storage).
  std::vector<std::pair<std::string, std::optional<std::int32_t>>> bound;
};

// What happened in one update, and before it since the last one.
// A crash contained in a module's code, and the gauges it stopped.
struct GaugeFailure {
  ModuleCrash crash;
  std::vector<std::string> gauges;
};

struct UpdateRecord {
  int update = 0;
  double tick = 0;
  std::vector<ClickOutcome> clicks;
  std::vector<AppliedEvent> applied;
  std::vector<ServiceCall> calls; // every panel-service call of a gauge, in order
  std::vector<std::string> problems;
  std::vector<GaugeFailure> failures;
};

class Panel : public PanelServices {
public:
  Panel(Sim& sim, std::filesystem::path gauges_dir);
  ~Panel() override;

  // Loads the module (once per file) and installs the gauge. Throws LoadError.
  GaugeInstance& add_gauge(const GaugePlacement& placement, int window = 0);
  // Every window of the layout and its gauges, each gauge's id qualified by
  // its window (Window01/gauge03). A gauge that cannot be loaded (no such
  // module, no such gauge in it, a module that will not load) is left out
  // with a warning naming its file:line, and the rest of the panel runs, as
  // in the simulator; the layout's own warnings are the panel's too. With
  // skip_missing_modules (the built-in panel, while modules are still to be
  // built) the gauges whose module file is not there are left out with one
  // warning naming those modules.
  void add_layout(const PanelLayout& layout, bool skip_missing_modules = false);
  // Modules side by side at their own sizes, as gauge00, gauge01, ... on one
  // window; a module that will not load throws LoadError.
  void add_gauges_in_a_row(const std::vector<std::string>& modules);
  // From now on a gauge whose module does not load (no file, a file that is
  // no module, a ModuleInit that crashes, no such gauge in it) keeps its
  // place instead, waiting and failed with the reason, in a layout or a row
  // alike; the warning says so. Not for a built-in panel's module that is not built.
  void keep_places_of_gauges_that_do_not_load() { keep_waiting_ = true; }
  // Where the modules are tried elsewhere first (the live panel, where a
  // crash while loading one must not end the workbench): a layout or a row
  // reads the files of all its modules once and hands them to the trial in
  // one go, which says for each why it did not load, or "" when it did. Only
  // those that loaded are loaded here, from the same bytes; the others are
  // modules that do not load, with the trial's reason.
  using ModuleTrial = std::function<std::vector<std::string>(std::span<const ModuleFile>)>;
  void try_modules_first(ModuleTrial trial) { trial_ = std::move(trial); }

  void update();
  ClickOutcome click(double panel_x, double panel_y, int window = 0);
  // A click in a gauge's own pixels; gauge is its id (or, where it is the
  // only one, its id within its window, or its module's name). A window's
  // name instead (Window01, vc01, 2) makes it a click at a point of that window.
  ClickOutcome click_gauge(const std::string& gauge, double gauge_x, double gauge_y);
  // The cursor the pointer shows over a panel point.
  SINT32 cursor_at(double panel_x, double panel_y, int window = 0) const;
  // Pre-kill (12) and the kill routine to every installed gauge, recorded
  // like an update's calls; the gauges stay on the panel, dead.
  void kill();
  // Kills every gauge still alive and unloads the modules.
  void kill_all();
  // A rebuilt module: the new file is loaded first, so one that does not
  // load throws LoadError and leaves the old module running; then its gauges
  // are killed (unless a crash stopped them), the old module unloaded and the
  // gauges installed again in the same places on the new one. The gauges
  // waiting for the file come in on it, each that the module holds; one it
  // does not hold, or a file that does not load, leaves them waiting with the
  // new reason, and with nothing to reload that is a LoadError. A row closes
  // up to its gauges' sizes. Returns the gauges reloaded or brought in.
  std::vector<std::string> reload_module(const ModuleFile& file);
  std::vector<std::string> reload_module(const std::filesystem::path& path);
  // A file the gauges waiting for it could not load from: why, for each.
  void still_waiting(const std::filesystem::path& file, const std::string& why);

  Sim& sim() { return sim_; }
  const Sim& sim_const() const { return sim_; }
  const std::vector<std::unique_ptr<GaugeInstance>>& gauges() const { return gauges_; }
  const std::vector<PanelWindow>& windows() const { return windows_; }
  // A window's size in pixels: its own, or as far as its gauges reach where it gives none.
  std::pair<int, int> window_size(int window) const;
  GaugeInstance* find_gauge(const std::string& id_or_module) const;
  // What loading the panel found wrong, each with its file:line.
  const std::vector<std::string>& warnings() const { return warnings_; }
  int update_count() const { return update_count_; }

  // What has been recorded since the last take; the update's states are in gauges().
  UpdateRecord take_record();
  // A record taken and written out, whose storage the next take can use again.
  void give_back(UpdateRecord&& record);
  void report_problem(const std::string& problem);

  // PanelServices
  void element_list(ElementListStage stage, ELEMENT_HEADER* root, std::uintptr_t argument) override;
  void trigger_key_event(UINT32 event_id, UINT32 value) override;
  void register_var_by_name(void* storage, UINT32 type, const char* name) override;
  void initialize_var_by_name(MODULE_VAR* var, const char* name) override;
  void lookup_var(MODULE_VAR* var) override;
  void unregister_var_by_name(const char* name) override;
  void play_sound(const char* path, void* module, UINT32 flags) override;

private:
  std::filesystem::path module_path(const std::string& module_name) const;
  void warn(const std::string& warning);
  GaugeModule& module_at(const std::filesystem::path& path);
  // The modules at these files, not loaded yet, through the trial (where there is one).
  void try_modules(const std::vector<std::filesystem::path>& paths);
  GaugeInstance& add_gauge_of(GaugeModule& module, const GaugePlacement& placement, int window);
  // Throws LoadError where the module does not hold the gauge placed.
  void check_gauge_of(GaugeModule& module, const GaugePlacement& placement);
  // The gauge takes the module's gauge: its size, bitmaps and chain (not yet installed).
  void take_module(GaugeInstance& g, GaugeModule& module);
  GaugeInstance& add_waiting_gauge(const GaugePlacement& placement, int window, const std::filesystem::path& file,
                                   const std::string& why);
  // The row's gauges side by side again at their sizes, and the window around them.
  void lay_out_row();
  // What every gauge of a module shares, read once a module: its root bitmap's size and its bitmap ids.
  struct ModuleFacts {
    int width = 0, height = 0;
    std::string size_problem; // why the root bitmap gives no size; empty when it does
    std::shared_ptr<const ModuleBitmaps> bitmaps;
  };
  const ModuleFacts& facts_of(const GaugeModule& module);
  void install(GaugeInstance& g);
  void update_gauge(GaugeInstance& g);
  void update_element(GaugeInstance& g, std::size_t index);
  void refresh(MODULE_VAR& var) const;
  // Whether the icon's value selects a picture it can draw; says why not, once.
  bool check_icon(GaugeInstance& g, std::size_t index, const ELEMENT_ICON& icon, double value);
  // What the gauge's elements need to be drawn, said once for each gauge.
  void check_elements(GaugeInstance& g);
  void take_text(GaugeInstance& g, std::size_t index, ELEMENT_STRING& string);
  void service(GaugeInstance& g, SINT32 service_id);
  // Runs calls into g's module; false when a contained crash stopped its gauges.
  bool call_module(GaugeInstance& g, const std::function<void()>& calls);
  void stop_module(GaugeModule& module, const ModuleCrash& crash);
  ClickOutcome dispatch_click(GaugeInstance& g, ClickOutcome outcome);
  GaugeInstance* gauge_at(double x, double y, int window) const;
  void record_call(decltype(ServiceCall::what) call);
  const std::string& current_gauge() const;

  Sim& sim_;
  std::filesystem::path gauges_dir_;
  std::vector<std::filesystem::path> panel_folders_; // searched for modules after gauges_dir_
  ApuStandIn apu_stand_in_;                          // the outside gauge that owns "apu"
  std::map<std::string, std::unique_ptr<GaugeModule>> modules_;
  std::map<const GaugeModule*, ModuleFacts> module_facts_;
  std::vector<std::unique_ptr<GaugeInstance>> gauges_;
  std::vector<PanelWindow> windows_;
  int row_window_ = -1; // the window add_gauges_in_a_row laid out
  bool keep_waiting_ = false;
  ModuleTrial trial_;
  // What the trial made of each module file, until the layout or row is placed: its bytes, or why it did not load.
  std::map<std::string, std::variant<ModuleFile, std::string>> tried_;
  std::map<ELEMENT_STRING*, std::unique_ptr<char[]>> text_buffers_;
  std::set<std::string> reported_; // problems already reported once
  std::vector<std::string> warnings_;
  GaugeInstance* current_ = nullptr;
  int update_count_ = 0;
  UpdateRecord record_;
  std::vector<ServiceCall> spare_calls_; // an empty list given back, with its room
};

const char* cursor_name(SINT32 cursor);

} // namespace kestrin
