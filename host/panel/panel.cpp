/*
 * Runs gauge modules through their life: load, install, update, click, kill and rebuild. Calls
 * into a module go through call_module, which turns a contained crash into a stop for the gauges
 * of that module. While a gauge's code runs, current_ points at it, so the panel services it calls
 * back into can name it in the record. Calls, clicks, problems and failures gather in record_
 * until take_record hands them over. A non-empty failure text is the one sign that a gauge is
 * stopped or waiting, and it keeps the gauge out of updates, mouse functions and kills.
 */
#include "panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

#include "files/ansi_text.h"
#include "files/json_number.h"
#include "loader/crash_report.h"
#include "loader/dib.h"
#include "loader/element_drawing.h"
#include "mouse_areas.h"

namespace kestrin {

namespace {

constexpr unsigned char kGuardByte = 0xA5;
// These bytes follow the capacity given to the gauge and are filled with kGuardByte; take_text
// finds an overrun by a changed one.
constexpr std::size_t kGuardBytes = 16;
const std::string kNoGauge = "workbench";

// A string: its text buffer is the host's.
bool holds_text(const ELEMENT_HEADER* e) {
  const ElementKind* kind = element_kind(e->element_type);
  return kind != nullptr && kind->text;
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for a negative char,
  // which a byte above 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

} // namespace

const char* cursor_name(SINT32 cursor) {
  switch (cursor) {
  case CURSOR_NONE: return "none";
  case CURSOR_UPARROW: return "up_arrow";
  case CURSOR_DOWNARROW: return "down_arrow";
  case CURSOR_HAND: return "hand";
  }
  return "other";
}

Panel::Panel(Sim& sim, std::filesystem::path gauges_dir) : sim_(sim), gauges_dir_(std::move(gauges_dir)) {
  // "apu" is there before any gauge binds it.
  apu_stand_in_.install(sim_);
}

// The kill routines call back into this object, so they have to run here, while its members still
// exist.
Panel::~Panel() { kill_all(); }

const std::string& Panel::current_gauge() const { return current_ ? current_->id : kNoGauge; }

// The call is stamped with whichever gauge current_ points at, or kNoGauge when none is running,
// so current_ must be right before module code runs.
void Panel::record_call(decltype(ServiceCall::what) call) {
  record_.calls.push_back(ServiceCall{current_gauge(), std::move(call)});
}

// reported_ outlives take_record, so a problem is told once in the panel's life and not once an
// update. The full text is the key: a message with another value in it counts as new.
void Panel::report_problem(const std::string& problem) {
  // A set: hostile values can make thousands of distinct problems in a long run.
  if (!reported_.insert(problem).second) return;
  record_.problems.push_back(problem);
}

// Gives the one loaded module for a path, keyed by its normalized text, so "a/../b" and "b" share
// an entry. A module not loaded yet comes from the file, or, after try_modules, from the bytes the
// trial accepted.
GaugeModule& Panel::module_at(const std::filesystem::path& path) {
  const std::string key = path.lexically_normal().string();
  auto it = modules_.find(key);
  if (it != modules_.end()) return *it->second;
  std::unique_ptr<GaugeModule> module;
  auto tried = tried_.find(key);
  if (tried == tried_.end())
    module = GaugeModule::load(path, panel_service_table());
  else if (auto* why = std::get_if<std::string>(&tried->second))
    throw LoadError(*why); // kept: every gauge of the module hears it
  else {
    // The entry goes only after the load succeeded, and frees the file's bytes with it.
    module = GaugeModule::load(std::get<ModuleFile>(tried->second), panel_service_table());
    tried_.erase(tried);
  }
  return *modules_.emplace(key, std::move(module)).first->second;
}

// Fills tried_ for module_at with either the file's bytes or the reason it did not load. Without a
// trial it does nothing, and module_at then loads straight from the path.
void Panel::try_modules(const std::vector<std::filesystem::path>& paths) {
  if (!trial_) return;
  std::vector<ModuleFile> files;
  std::vector<std::string> keys;
  for (const auto& path : paths) {
    const std::string key = path.lexically_normal().string();
    if (modules_.count(key) || tried_.count(key) || std::ranges::count(keys, key)) continue;
    try {
      // The read may throw, so the key is added after it. That keeps files and keys in step, which
      // the matching by index below relies on.
      files.push_back(read_module_file(path));
      keys.push_back(key);
    } catch (const LoadError& e) {
      tried_.emplace(key, std::string(e.what()));
    }
  }
  if (files.empty()) return;
  const std::vector<std::string> results = trial_(files);
  // An empty result means the module loaded in the trial. A list shorter than files counts the
  // rest as failed, so nothing is loaded here without a verdict.
  for (std::size_t i = 0; i < files.size(); ++i)
    if (i < results.size() && results[i].empty())
      tried_.emplace(keys[i], std::move(files[i]));
    else
      tried_.emplace(keys[i], i < results.size() ? results[i] : files[i].path.string() + ": no trial result");
}

// Read once for a module and kept under its address. The entry must be erased before the module is
// destroyed, as reload_module and kill_all do, or a later module at the same address would get the
// old size and bitmaps.
const Panel::ModuleFacts& Panel::facts_of(const GaugeModule& module) {
  auto it = module_facts_.find(&module);
  if (it != module_facts_.end()) return it->second;
  ModuleFacts facts;
  facts.bitmaps = std::make_shared<const ModuleBitmaps>(module);
  // The gauge's size is its root bitmap's: its header says it, nothing needs decoding.
  if (const ModuleBitmaps::Bitmap* root = facts.bitmaps->find(256)) {
    if (!root->unreadable.empty())
      facts.size_problem = "bitmap 256: " + root->unreadable;
    else
      facts.width = root->width, facts.height = root->height;
  } else {
    facts.size_problem = "bitmap 256, which gives the gauge its size, is missing";
  }
  return module_facts_.emplace(&module, std::move(facts)).first->second;
}

void Panel::check_elements(GaugeInstance& g) {
  for (const std::string& line : g.bitmaps->problems()) report_problem(line);
  // Kept parallel to elements, and worked out here once because it does not depend on values;
  // update_element combines it with what the current values select.
  g.drawable.assign(g.elements.size(), 1);
  for (std::size_t i = 0; i < g.elements.size(); ++i) {
    const ElementNeeds needs = element_needs(*g.elements[i], *g.bitmaps);
    g.drawable[i] = needs.drawable;
    for (const std::string& problem : needs.problems)
      report_problem(g.id + " (" + g.module->name() + ") element " + std::to_string(i + 1) + ": " + problem);
    if (!needs.face.empty())
      report_problem(g.id + " (" + g.module->name() + ") element " + std::to_string(i + 1) + ": " + needs.face);
  }
}

GaugeInstance& Panel::add_gauge(const GaugePlacement& placement, int window) {
  return add_gauge_of(module_at(module_path(placement.module)), placement, window);
}

// Throws before the caller has changed a gauge, so a refusal leaves the panel as it was. An empty
// gauge name in the placement accepts whatever gauge the module holds; otherwise the names are
// compared without regard to case.
void Panel::check_gauge_of(GaugeModule& module, const GaugePlacement& placement) {
  const std::string who = placement.id + " (" + module.name() + ")";
  if (!placement.gauge.empty() && lower(placement.gauge) != lower(module.gauge().gauge_name))
    throw LoadError(who + ": the module has no gauge named '" + placement.gauge + "' (its gauge is '" +
                    module.gauge().gauge_name + "')");
  const ModuleFacts& facts = facts_of(module);
  if (!facts.size_problem.empty()) throw LoadError(who + ": " + facts.size_problem);
}

// Used for a first placement and for a rebuild, so it clears what waiting or a crash left behind.
// The element pointers lead into the module and must be replaced before the gauge is used with
// another one.
void Panel::take_module(GaugeInstance& g, GaugeModule& module) {
  const ModuleFacts& facts = facts_of(module);
  g.module = &module;
  g.waiting_for.clear();
  g.failure.clear();
  g.bitmaps = facts.bitmaps;
  // A rebuild whose root bitmap gives no size keeps the size the gauge had.
  if (facts.size_problem.empty()) g.width = facts.width, g.height = facts.height;
  g.elements = elements_in_drawing_order(module.gauge());
  // States share their index with elements, and text_buffers and drawable follow the same
  // numbering.
  g.states.assign(g.elements.size(), ElementState{});
  check_elements(g);
}

GaugeInstance& Panel::add_gauge_of(GaugeModule& module, const GaugePlacement& placement, int window) {
  check_gauge_of(module, placement);
  auto g = std::make_unique<GaugeInstance>();
  g->id = placement.id;
  g->placement = placement;
  g->window = window;
  take_module(*g, module);
  // The gauge is in the list before it is installed, because stop_module looks there for the
  // gauges to stop when an install routine crashes.
  gauges_.push_back(std::move(g));
  install(*gauges_.back());
  return *gauges_.back();
}

namespace {
// The side of a gauge waiting for its module, where its place gives no size: its own size comes with the module.
constexpr int kWaitingSide = 100;

// Messages from check_gauge_of already begin with the gauge's id, so they are kept as they are and
// the id is not written twice.
std::string waiting_reason(const GaugeInstance& g, const std::string& why) {
  return why.rfind(g.id, 0) == 0 ? why : g.id + " (" + g.module_name() + "): " + why;
}
} // namespace

// The gauge has a place but no module. Its failure text is what stops callers from reaching
// gauge(), which would follow the null pointer.
GaugeInstance& Panel::add_waiting_gauge(const GaugePlacement& placement, int window, const std::filesystem::path& file,
                                        const std::string& why) {
  auto g = std::make_unique<GaugeInstance>();
  g->id = placement.id;
  g->placement = placement;
  g->window = window;
  g->waiting_for = file;
  g->width = placement.width > 0 ? placement.width : kWaitingSide;
  // A placement 150 wide without a height gives 150 by 150, and one with neither gives 100 by 100.
  g->height = placement.height > 0 ? placement.height : g->width;
  g->failure = waiting_reason(*g, why);
  gauges_.push_back(std::move(g));
  return *gauges_.back();
}

void Panel::still_waiting(const std::filesystem::path& file, const std::string& why) {
  const std::string key = file.lexically_normal().string();
  for (auto& g : gauges_)
    if (!g->module && g->waiting_for.lexically_normal().string() == key) g->failure = waiting_reason(*g, why);
}

void Panel::service(GaugeInstance& g, SINT32 service_id) {
  ModuleCall call(g.id.c_str(), g.module->name().c_str(), 0, "gauge_callback");
  if (g.gauge().gauge_callback != nullptr) g.gauge().gauge_callback(&g.gauge(), service_id, 0);
}

// Prepares the host's side of the gauge first, then runs its routines in a fixed order. A crash in
// one of them skips the rest and leaves installed false. take_module must have run before, since
// the elements are read here.
void Panel::install(GaugeInstance& g) {
  ActiveServices active(*this);
  current_ = &g;
  // The routines below bind their names anew through initialize_var_by_name, so entries from an
  // earlier install must not stay.
  g.bound.clear();
  // The host supplies the text buffer of every string element.
  g.text_buffers.assign(g.elements.size(), nullptr);
  for (std::size_t i = 0; i < g.elements.size(); ++i) {
    ELEMENT_HEADER* e = g.elements[i];
    if (!holds_text(e)) continue;
    auto* s = reinterpret_cast<ELEMENT_STRING*>(e);
    // Buffers are keyed by the element record, so gauges that share a record share its buffer, and
    // a second install finds it there with its text.
    auto& buffer = text_buffers_[s];
    if (!buffer) {
      buffer = std::make_unique<char[]>(kTextBufferCapacity + kGuardBytes);
      std::memset(buffer.get(), 0, kTextBufferCapacity);
      std::memset(buffer.get() + kTextBufferCapacity, kGuardByte, kGuardBytes);
    }
    s->string = buffer.get();
    g.text_buffers[i] = buffer.get();
  }
  GAUGEHDR& hdr = g.gauge();
  g.installed = call_module(g, [&] {
    ModuleCall call(g.id.c_str(), g.module->name().c_str(), 0, "install and initialize routines");
    if (hdr.query_routine) hdr.query_routine();
    if (hdr.install_routine) hdr.install_routine(g.module->resource_handle());
    service(g, PANEL_SERVICE_PRE_INSTALL);
    if (hdr.initialize_routine) hdr.initialize_routine();
    service(g, PANEL_SERVICE_PRE_INITIALIZE);
  });
  // A contained crash comes back through call_module, so this line is reached then too and later
  // calls are not put down to this gauge.
  current_ = nullptr;
}

// The one way into module code that can end in a stopped module. Steps placed after the crash
// point inside calls do not run, so clean-up belongs after call_module.
bool Panel::call_module(GaugeInstance& g, const std::function<void()>& calls) {
  const auto crash = contain_crash(calls);
  if (!crash) return true;
  stop_module(*g.module, *crash);
  return false;
}

// Stops the gauges sharing the module, not just the one that was running. Both marks matter:
// failure keeps them from being called, and installed set to false keeps the kill routine from
// being sent.
void Panel::stop_module(GaugeModule& module, const ModuleCrash& crash) {
  module.mark_crashed();
  GaugeFailure failure{crash, {}};
  for (auto& g : gauges_)
    if (g->module == &module) {
      g->failure = crash.line();
      g->installed = false;
      failure.gauges.push_back(g->id);
    }
  report_problem(crash.line() + (failure.gauges.size() == 1 ? "; the gauge is" : "; the module's gauges are") +
                 " stopped until its module is rebuilt");
  record_.failures.push_back(std::move(failure));
}

void Panel::refresh(MODULE_VAR& var) const {
  // A record without a token keeps the value the module gave it.
  if (var.id != 0) var.var_value = sim_.token(var.id);
}

void Panel::lookup_var(MODULE_VAR* var) {
  if (current_) ++current_->lookups;
  // Refreshed before it is recorded, so the trace holds the value the module gets to see.
  refresh(*var);
  record_call(LookupCall{var->id, var->var_value});
}

// Runs one gauge's update from pre-update to its draw routine. It must be called inside
// call_module, as it contains no crash itself; after one, the states may be partly from the update
// before.
void Panel::update_gauge(GaugeInstance& g) {
  current_ = &g;
  g.lookups = 0;
  GAUGEHDR& hdr = g.gauge();
  service(g, PANEL_SERVICE_PRE_UPDATE);
  ModuleCall call(g.id.c_str(), g.module->name().c_str(), 0, "update_routine");
  if (hdr.update_routine) hdr.update_routine();
  for (std::size_t i = 0; i < g.elements.size(); ++i) {
    // Elements are numbered from 1 here, and 0 stands for the gauge's own routines.
    ModuleCall element_call(g.id.c_str(), g.module->name().c_str(), static_cast<int>(i + 1), "update_callback");
    update_element(g, i);
  }
  service(g, PANEL_SERVICE_PRE_DRAW);
  ModuleCall draw_call(g.id.c_str(), g.module->name().c_str(), 0, "generate and draw routines");
  if (hdr.generate_routine) hdr.generate_routine(0);
  if (hdr.draw_routine) hdr.draw_routine();
  for (std::size_t i = 0; i < g.elements.size(); ++i) {
    ElementState& st = g.states[i];
    // The hidden bit is read after the draw routine, since the callbacks and routines above can
    // still change image_flags. An element hidden late in the update is thus not shown as drawn.
    st.hidden = (g.elements[i]->image_flags & IMAGE_HIDDEN) != 0;
    st.drawn = st.drawn && !st.hidden; // what its values could draw, if it shows
  }
  current_ = nullptr;
}

void Panel::update_element(GaugeInstance& g, std::size_t i) {
  ElementState& st = g.states[i];
  st.element = g.elements[i];
  // As the kind's row says: its own variable records refreshed, then each value from its callback or its variable.
  std::visit(
      [&](auto element) {
        if constexpr (std::is_same_v<decltype(element), UnknownElement>) {
          st.axes = 0;
          st.drawn = false;
        } else {
          constexpr const ElementKind& kind = kind_of<std::remove_pointer_t<decltype(element)>>;
          // The variables come before the values, because a callback called by axis_value may read
          // them.
          for (std::size_t var : kind.vars) refresh(variable_at(*element, var));
          st.axes = static_cast<int>(kind.axes.size());
          for (std::size_t a = 0; a < kind.axes.size(); ++a) st.values[a] = axis_value(*element, kind.axes[a]);
          // When a needed bitmap is missing, check_icon below is not called at all, so the
          // element's value raises no second problem.
          st.drawn = g.drawable[i] != 0;
          if constexpr (kind.bitmaps == ElementBitmaps::icon_pictures)
            st.drawn = st.drawn && check_icon(g, i, *element, st.values[0]);
          // The text is copied after the values, so what a callback wrote into the buffer during
          // this update is included.
          if constexpr (kind.text) take_text(g, i, *element);
        }
      },
      element_view(st.element));
}

void Panel::take_text(GaugeInstance& g, std::size_t i, ELEMENT_STRING& s) {
  char* buffer = g.text_buffers[i];
  if (s.string != buffer) s.string = buffer; // the buffer is the host's, whatever the gauge did
  const unsigned char* guard = reinterpret_cast<unsigned char*>(buffer) + kTextBufferCapacity;
  // A text of 259 characters and its ending zero takes 260 bytes and so spills into the first four
  // guard bytes. One changed byte is enough to tell.
  if (std::any_of(guard, guard + kGuardBytes, [](unsigned char c) { return c != kGuardByte; })) {
    report_problem(g.id + " (" + g.module->name() + ") element " + std::to_string(i + 1) +
                   ": the text ran past its buffer of " + std::to_string(kTextBufferCapacity) + " bytes");
    // Without a fresh guard, one overrun would make later updates look like overruns as well.
    std::memset(buffer + kTextBufferCapacity, kGuardByte, kGuardBytes);
  }
  // strnlen stops at the capacity, so a buffer left without an ending zero still gives at most 256
  // bytes.
  g.states[i].text.assign(buffer, strnlen(buffer, kTextBufferCapacity));
}

bool Panel::check_icon(GaugeInstance& g, std::size_t index, const ELEMENT_ICON& icon, double value) {
  // Every update of every icon: no words spent on one that draws.
  const IconDraws draws = icon_draws(icon, value, *g.bitmaps);
  if (!draws.problem.empty())
    report_problem(g.id + " (" + g.module->name() + ") element " + std::to_string(index + 1) + ": " + draws.problem);
  return draws.picture.has_value();
}

void Panel::update() {
  ActiveServices active(*this);
  record_.update = ++update_count_;
  auto applied = sim_.apply_queued_events();
  // Appended, because several updates can pass before take_record; update and tick hold those of
  // the latest one.
  record_.applied.insert(record_.applied.end(), applied.begin(), applied.end());
  sim_.advance_tick();
  record_.tick = sim_.token(1);
  apu_stand_in_.take_state(sim_);
  // The failure is tested as the loop reaches a gauge, so a crash also skips the later gauges of
  // the same module in this very update.
  for (auto& g : gauges_)
    if (g->failure.empty()) call_module(*g, [&] { update_gauge(*g); });
  current_ = nullptr;
  // The APU gauge, drawn after every other, writes its state back.
  if (auto found = apu_stand_in_.write_state(sim_)) record_call(ApuStandInCall{*found, *apu_stand_in_.state()});
}

GaugeInstance* Panel::gauge_at(double x, double y, int window) const {
  // The gauge drawn last is on top.
  for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
    const GaugeInstance& g = **it;
    if (g.window != window) continue;
    // In doubles: a place and size near the int range must not wrap.
    const double x0 = g.placement.x, y0 = g.placement.y;
    // The far edges are left out: a gauge at x 100 drawn 50 wide holds 100 up to but not including
    // 150, so neighbours that touch never both match.
    if (x >= x0 && y >= y0 && x < x0 + g.drawn_width() && y < y0 + g.drawn_height()) return it->get();
  }
  return nullptr;
}

ClickOutcome Panel::click(double panel_x, double panel_y, int window) {
  ClickOutcome outcome;
  outcome.x = panel_x;
  outcome.y = panel_y;
  GaugeInstance* g = gauge_at(panel_x, panel_y, window);
  if (g == nullptr) {
    // A click that hits no gauge is recorded too, with an empty gauge name.
    record_.clicks.push_back(outcome);
    return outcome;
  }
  // For a gauge at x 100 that is 200 wide and drawn 100 wide, panel x 150 becomes (150 - 100) *
  // 200 / 100 = 100.
  outcome.gauge_x = g->gauge_x(panel_x);
  outcome.gauge_y = g->gauge_y(panel_y);
  return dispatch_click(*g, outcome);
}

ClickOutcome Panel::click_gauge(const std::string& gauge, double gauge_x, double gauge_y) {
  GaugeInstance* g = find_gauge(gauge);
  if (g == nullptr) {
    // A window is looked for after the gauges, so a gauge wins where both answer to the name. The
    // two coordinates are then read as a point of that window.
    if (const int window = find_window(windows_, gauge); window >= 0) return click(gauge_x, gauge_y, window);
    throw std::runtime_error("no gauge '" + gauge + "' on the panel");
  }
  ClickOutcome outcome;
  outcome.gauge_x = gauge_x;
  outcome.gauge_y = gauge_y;
  // The reverse of gauge_x: own pixel 100 of a 200 wide gauge drawn 100 wide at x 100 gives 100 +
  // 100 * 100 / 200 = 150.
  outcome.x = g->placement.x + gauge_x * g->drawn_width() / g->width;
  outcome.y = g->placement.y + gauge_y * g->drawn_height() / g->height;
  return dispatch_click(*g, outcome);
}

ClickOutcome Panel::dispatch_click(GaugeInstance& g, ClickOutcome outcome) {
  outcome.gauge = g.id;
  // A waiting gauge has no module; a null list makes child_rect_at return -1, so the click is
  // recorded without a rectangle.
  const MOUSERECT* rects = g.module ? g.gauge().mouse_rect : nullptr;
  outcome.rect = child_rect_at(rects, g.width, g.height, outcome.gauge_x, outcome.gauge_y, MOUSE_LEFTSINGLE);
  // Read before the mouse function runs, since that may change these variables.
  for (const auto& [name, storage] : g.bound) outcome.bound.emplace_back(name, sim_.value_at(storage));
  if (outcome.rect >= 0) {
    MOUSERECT& r = g.gauge().mouse_rect[outcome.rect];
    outcome.cursor = r.cursor;
    // A stopped gauge still reports the rectangle and cursor under the click, but its function is
    // not called.
    if (r.mouse_function != nullptr && g.failure.empty()) {
      ActiveServices active(*this);
      current_ = &g;
      call_module(g, [&] {
        ModuleCall call(g.id.c_str(), g.module->name().c_str(), 0, "mouse_function");
        // Floor and not a plain cast, which would turn -0.5 into 0; floor makes it -1.
        PIXPOINT point{static_cast<SINT32>(std::floor(outcome.gauge_x)), static_cast<SINT32>(std::floor(outcome.gauge_y))};
        // If this call crashes, nothing is assigned and result stays 0.
        outcome.result = r.mouse_function(&point, MOUSE_LEFTSINGLE);
      });
      current_ = nullptr;
    }
  }
  record_.clicks.push_back(outcome);
  return outcome;
}

SINT32 Panel::cursor_at(double panel_x, double panel_y, int window) const {
  GaugeInstance* g = gauge_at(panel_x, panel_y, window);
  // The failure test has to come first: a waiting gauge would have no module for gauge() to
  // follow.
  if (g == nullptr || !g->failure.empty()) return CURSOR_NONE;
  const int rect =
      child_rect_at(g->gauge().mouse_rect, g->width, g->height, g->gauge_x(panel_x), g->gauge_y(panel_y), MOUSE_LEFTSINGLE);
  return rect >= 0 ? g->gauge().mouse_rect[rect].cursor : CURSOR_NONE;
}

void Panel::kill() {
  ActiveServices active(*this);
  for (auto& g : gauges_) {
    if (!g->installed || !g->failure.empty()) continue;
    current_ = g.get();
    call_module(*g, [&] {
      service(*g, PANEL_SERVICE_PRE_KILL);
      ModuleCall call(g->id.c_str(), g->module->name().c_str(), 0, "kill_routine");
      if (g->gauge().kill_routine) g->gauge().kill_routine();
    });
    // Makes a second kill a no-op for this gauge, so kill_all after kill sends nothing twice.
    g->installed = false;
  }
  current_ = nullptr;
}

// The order matters: the kill routines need loaded modules, the gauges point into them,
// forget_owner needs their names, and the facts are keyed by their addresses. The modules go last.
void Panel::kill_all() {
  kill();
  gauges_.clear();
  for (auto& [key, module] : modules_) sim_.forget_owner(module->name());
  module_facts_.clear();
  modules_.clear();
}

std::vector<std::string> Panel::reload_module(const std::filesystem::path& path) {
  return reload_module(read_module_file(path));
}

std::vector<std::string> Panel::reload_module(const ModuleFile& file) {
  const std::string key = file.path.lexically_normal().string();
  auto it = modules_.find(key);
  std::vector<GaugeInstance*> waiting;
  for (auto& g : gauges_)
    if (!g->module && g->waiting_for.lexically_normal().string() == key) waiting.push_back(g.get());
  if (it == modules_.end() && waiting.empty()) throw LoadError(file.path.string() + ": not a module of this panel");
  // The new module first: one that does not load leaves the old one running.
  // Each is loaded from a copy of its own, so both can be loaded at once.
  std::unique_ptr<GaugeModule> fresh;
  try {
    fresh = GaugeModule::load(file, panel_service_table());
  } catch (const LoadError& e) {
    // The waiting gauges get the new reason before the error goes on to the caller.
    still_waiting(file.path, e.what());
    throw;
  }
  // A waiting gauge comes in where the new module holds it; one it does not hold waits on, saying why.
  std::vector<GaugeInstance*> coming;
  std::string refusal;
  for (GaugeInstance* g : waiting) try {
      // A refusal here concerns one gauge and does not stop the others; the first is kept for the
      // error when nothing can be reloaded.
      check_gauge_of(*fresh, g->placement);
      coming.push_back(g);
    } catch (const LoadError& e) {
      g->failure = waiting_reason(*g, e.what());
      if (refusal.empty()) refusal = g->failure;
    }
  GaugeModule* old = it == modules_.end() ? nullptr : it->second.get();
  std::vector<GaugeInstance*> affected;
  for (auto& g : gauges_)
    if (old && g->module == old) affected.push_back(g.get());
  if (affected.empty() && coming.empty()) {
    // check_gauge_of may have stored facts for the new module, which is destroyed by the throw
    // below.
    module_facts_.erase(fresh.get());
    throw LoadError(refusal.empty() ? file.path.string() + ": no gauge of the panel is on it" : refusal);
  }
  if (it == modules_.end()) it = modules_.emplace(key, nullptr).first;
  {
    ActiveServices active(*this);
    for (GaugeInstance* g : affected) {
      // Tested gauge by gauge, so a crash in one kill routine spares the rest of the module's
      // gauges theirs.
      if (g->installed && g->failure.empty()) {
        current_ = g;
        call_module(*g, [&] {
          ModuleCall call(g->id.c_str(), old->name().c_str(), 0, "kill routines");
          service(*g, PANEL_SERVICE_PRE_KILL);
          if (g->gauge().kill_routine) g->gauge().kill_routine();
        });
      }
      g->installed = false;
      // The buffers are keyed by records of the old module, so they are dropped while those
      // records can still be read.
      for (ELEMENT_HEADER* e : g->elements)
        if (holds_text(e)) text_buffers_.erase(reinterpret_cast<ELEMENT_STRING*>(e));
    }
    current_ = nullptr;
  }
  if (old) {
    // Done while the old module still exists, since its name is needed and its facts are keyed by
    // its address.
    sim_.forget_owner(old->name());
    module_facts_.erase(old);
  }
  it->second = std::move(fresh); // the old module unloads here, unless it crashed
  GaugeModule& module = *it->second;
  // Installed in the panel's order, as at the start.
  std::vector<GaugeInstance*> taking;
  // Walks gauges_ and not the two lists, because a gauge can bind only names that were registered
  // before it installs.
  for (auto& g : gauges_)
    if (std::ranges::count(affected, g.get()) || std::ranges::count(coming, g.get())) taking.push_back(g.get());
  std::vector<std::string> reloaded;
  for (GaugeInstance* g : taking) {
    take_module(*g, module);
    install(*g);
    reloaded.push_back(g->id);
  }
  // The new root bitmaps may have other sizes, so a row is laid out again after the last gauge has
  // taken its module.
  lay_out_row();
  return reloaded;
}

// Hands over the record and starts an empty one. After a take of 40 calls, a spare list with room
// for 40 or more is swapped in; otherwise that room is reserved.
UpdateRecord Panel::take_record() {
  UpdateRecord taken = std::move(record_);
  record_ = UpdateRecord{};
  // The next update makes as many calls, most likely: the list given back is kept for it.
  if (spare_calls_.capacity() >= taken.calls.size())
    std::swap(record_.calls, spare_calls_);
  else
    record_.calls.reserve(taken.calls.size());
  return taken;
}

void Panel::give_back(UpdateRecord&& record) {
  // Clearing a vector keeps its storage, and the larger of the two lists stays as the spare.
  record.calls.clear();
  if (record.calls.capacity() > spare_calls_.capacity()) spare_calls_ = std::move(record.calls);
}

void Panel::element_list(ElementListStage stage, ELEMENT_HEADER* root, std::uintptr_t argument) {
  // The root is named by its place: whether the gauge handed its own root over.
  const bool own_root = current_ && !current_->elements.empty() && current_->elements[0] == root;
  // The pointers are compared and not followed, so a wrong one from a gauge does no harm here.
  const bool module_handle = current_ && reinterpret_cast<void*>(argument) == current_->module->resource_handle();
  record_call(ElementListCall{stage, own_root, module_handle, argument});
}

void Panel::trigger_key_event(UINT32 event_id, UINT32 value) {
  // The event waits in the queue until the next update applies it, so a gauge that sends one does
  // not see its effect in the same update.
  sim_.queue_key_event(event_id, value);
  record_call(KeyEventCall{event_id, value});
}

void Panel::register_var_by_name(void* storage, UINT32 type, const char* name) {
  const std::string n = name ? name : "";
  // The owner is the module's name, which is what unregister_var_by_name checks and forget_owner
  // goes by when the module is unloaded.
  sim_.register_named(n, storage, type, current_ ? current_->module->name() : kNoGauge);
  record_call(RegisterCall{n, type});
}

void Panel::initialize_var_by_name(MODULE_VAR* var, const char* name) {
  const std::string n = name ? name : "";
  NamedVariable* named = sim_.find_named(n);
  // An unknown name sets var_ptr to null but leaves var_type as the module gave it.
  var->var_ptr = named ? named->storage : nullptr;
  if (named) var->var_type = named->type;
  if (current_) {
    auto& bound = current_->bound;
    // Binding a name again replaces its entry, so dispatch_click reports it once.
    std::erase_if(bound, [&](const auto& b) { return b.first == n; });
    bound.emplace_back(n, var->var_ptr);
  }
  record_call(InitializeCall{n, named != nullptr});
  // The simulator binds in install order too: a gauge that registers the name later comes too late.
  if (!named && current_)
    report_problem(current_->id + " (" + current_->module->name() + "): binds \"" + ansi_to_utf8(n) +
                   "\", which no gauge has registered yet: its var_ptr stays null; gauges install in panel order, so "
                   "the gauge that registers it must come first");
}

void Panel::unregister_var_by_name(const char* name) {
  const std::string n = name ? name : "";
  // A gauge takes away only a name it registered itself.
  const bool done = sim_.unregister_named(n, current_ ? current_->module->name() : kNoGauge);
  record_call(UnregisterCall{n, done});
}

void Panel::play_sound(const char* path, void* module, UINT32 flags) {
  // The call is recorded and nothing is played; the module handle is reduced to whether one was
  // given.
  record_call(SoundCall{path ? path : "", module != nullptr, flags});
}

} // namespace kestrin
