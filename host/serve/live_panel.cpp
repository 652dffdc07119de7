/*
 * Steps a panel of gauges through updates and turns each one into a JSON event and pictures for a
 * page. Updates go through run_steps with the callbacks from handlers: fly puts in the flight's
 * values beforehand, and update_event afterwards draws, compares and reports. pictures_,
 * sent_tokens_ and sent_named_ remember what was last shown or sent, so an event carries
 * differences while state and inspect give the whole. control and apply check a request before
 * changing anything, and refuse it with a RequestError. check_modules takes in changed module
 * files, after a trial load when a workbench is configured.
 */
#include "live_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "demo_flight.h"
#include "files/ansi_text.h"
#include "panel/mouse_areas.h"
#include "render/outlines.h"
#include "request.h"
#include "script/live_step_rules.h"
#include "sim/key_effects.h"
#include "sim/token_names.h"

namespace kestrin::serve {

namespace {

// The bounds control accepts for the rate, both included: at 1 fly moves the flight on by a whole
// second an update, at 60 by about 0.017 s.
constexpr double kSlowestRate = 1, kFastestRate = 60;

// A FLOAT64 for the page: a number, or "NaN", "Infinity", "-Infinity" as the trace spells them.
Json json_number(double v) {
  // JSON has no literal for these values, so they go out as strings, and whoever reads a number
  // made here must be ready for a string.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  return v;
}

// The pixels of rect of the window as drawn now into a gauge's kept picture;
// whether any differed. The rows are compared up to the first that differs,
// and copied from there on (a picture that changes mostly changes throughout).
bool keep(render::Image& kept, const render::Image& window, const render::Rect& r) {
  // y ends as the first row to copy. In a picture of 10 rows that first differs at row 4, rows 0
  // to 3 are left alone and rows 4 to 9 copied.
  int y = 0;
  // Rows are read straight from the window's memory, so r must lie wholly inside the window;
  // draw_and_compare clips it to the image first.
  const std::size_t bytes = static_cast<std::size_t>(r.width()) * sizeof(render::Pixel);
  // A picture of another size has no rows worth comparing: y stays 0 and everything is copied.
  if (kept.width() != r.width() || kept.height() != r.height()) kept = render::Image(r.width(), r.height());
  else
    while (y < r.height() && std::memcmp(kept.row(y), window.row(r.y0 + y) + r.x0, bytes) == 0) ++y;
  if (y == r.height()) return false;
  for (; y < r.height(); ++y) std::memcpy(kept.row(y), window.row(r.y0 + y) + r.x0, bytes);
  return true;
}

const char* flight_source_name(FlightSource s) {
  switch (s) {
  case FlightSource::steps: return "steps";
  case FlightSource::demo: return "demo";
  case FlightSource::replay: return "replay";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets a compiler
  // warn when a new source has no name here.
  return "steps";
}

} // namespace

std::string key_event_label(UINT32 event) { return std::string(key_event_name(event)); }

// The order matters: the panel must exist before it is loaded, and be loaded before its files are
// watched, its windows get renderers and the first steps run. An exception from load_panel leaves
// the constructor, while reset catches it.
LivePanel::LivePanel(LivePanelConfig config) : config_(std::move(config)), rate_(config_.rate) {
  // Kept apart from config_ because set_overlays changes them; remake_renderers reads these, so
  // the choice outlasts a reset.
  outline_elements_ = config_.drawing.outline_elements;
  outline_mouse_ = config_.drawing.outline_mouse;
  make_panel();
  config_.load_panel(*panel_);
  watch_modules();
  for (const auto& g : panel_->gauges()) reloads_[g->id] = 0;
  remake_renderers();
  // The events of the first steps are dropped; state gives the same in whole.
  std::vector<Json> ignored;
  run_steps(*panel_, config_.initial_steps, handlers(ignored));
  // Whatever the flight state holds now counts as sent, also what was set after the last of the
  // first updates, so the next event tells only of later changes.
  for (const auto& [token, value] : sim_.tokens()) sent_tokens_[token] = value;
  for (const auto& [name, v] : sim_.named()) sent_named_[name] = sim_.named_value(name).value_or(0);
}

// Starts the panel and its flight state afresh and returns a reset event followed by one for each
// update among the first steps. The rate, the pause, the overlays and the reload counts stay as
// they are.
std::vector<Json> LivePanel::reset() {
  // The old panel goes first: its gauges killed and its modules unloaded, so
  // the modules load again with their module state as it starts, never
  // shared with a copy still loaded.
  update_base_ = update_count();
  // The renderers go before the panel, because their report callback holds a bare pointer to it.
  renderers_.clear();
  panel_.reset();
  // Renewed between the two panels: the old one, built over sim_, is gone, and make_panel has yet
  // to hand it to the new one.
  sim_ = Sim();
  created_named_ = created_tokens_ = 0; // what the page made went with the old flight state
  make_panel();
  reload_problems_.clear();
  // A failure here is kept as a problem for state to show, and the reset carries on with whatever
  // the panel holds by then.
  try {
    config_.load_panel(*panel_);
  } catch (const std::exception& e) {
    reload_problems_.push_back(std::string("the panel could not be built again: ") + e.what());
  }
  // Trials begun before the reset are dropped, so check_modules will not later reload their builds
  // into the new panel.
  trials_.clear();
  watch_modules();
  // Gauges still on the panel keep their picture and its version. Counting from 1 again could give
  // new pixels a version number the page already knows, and pictures that look the same need not
  // be reported.
  std::erase_if(pictures_, [&](const auto& p) { return !panel_->find_gauge(p.first); });
  remake_renderers();
  tables_.clear();
  // The timeline itself is kept, so control can choose the replay again after a reset.
  source_ = FlightSource::steps;
  flight_time_ = 0;
  replay_playing_ = false;
  // Every page learns of it; the updates of the start steps carry what changed since the last event.
  std::vector<Json> events{{{"reset", true}}};
  run_steps(*panel_, config_.initial_steps, handlers(events));
  return events;
}

LivePanel::~LivePanel() = default;

// Makes a panel without gauges; load_panel fills it afterwards. It must run before that, because
// the trial of the modules is set up here.
void LivePanel::make_panel() {
  panel_ = std::make_unique<Panel>(sim_, config_.gauges_dir);
  panel_->keep_places_of_gauges_that_do_not_load();
  // Without a workbench program there is no trial, and modules load straight into this process.
  if (config_.workbench.empty()) return;
  // One child tries every module before the panel loads any: a crash while
  // loading one (the system loader, its start-up code, ModuleInit) is that
  // module's failure, never the server's.
  panel_->try_modules_first([program = config_.workbench](std::span<const ModuleFile> files) {
    try {
      return TrialLoad(program, files).wait();
    } catch (const LoadError& e) {
      // When the trial itself fails, its reason stands for every file: three files give three
      // copies of the same text, since the answer must match the list in length.
      return std::vector<std::string>(files.size(), e.what());
    }
  });
}

// Called after each build of the panel, because the list is taken from the gauges it holds at that
// moment.
void LivePanel::watch_modules() {
  // The files of the gauges waiting for their modules too: a good build there brings them in.
  std::vector<std::filesystem::path> files;
  for (const auto& g : panel_->gauges()) files.push_back(g->module_file());
  watch_.watch(files);
}

// Makes one new renderer for each window, keyed by the window's index. The outline settings are
// given when a renderer is made, so changing them means coming through here.
void LivePanel::remake_renderers() {
  alone_.clear(); // a gauge alone is drawn again by the new renderers
  renderers_.clear();
  render::RenderSettings settings = config_.drawing;
  settings.outline_elements = outline_elements_;
  settings.outline_mouse = outline_mouse_;
  Panel* panel = panel_.get();
  // The callback keeps a bare pointer, so these renderers must not outlive the panel they were
  // made for.
  settings.report = [panel](const std::string& line) { panel->report_problem(line); };
  for (std::size_t w = 0; w < panel_->windows().size(); ++w)
    renderers_[static_cast<int>(w)] = std::make_unique<render::PanelRenderer>(settings);
}

// Draws every window and adds to changed the id of each gauge whose picture has new pixels or a
// new place, raising its version. The picture is cut from the window as drawn, so a neighbour that
// overlaps the gauge can change it too.
void LivePanel::draw_and_compare(std::vector<std::string>& changed) {
  for (auto& [window, renderer] : renderers_) {
    renderer->draw(*panel_, window);
    const render::Image& image = renderer->image();
    const std::vector<render::Rect>& damaged = renderer->damaged();
    for (const auto& g : panel_->gauges()) {
      if (g->window != window) continue;
      // Only the part the window shows counts: a gauge 100 wide at x 600 on a window 640 wide gets
      // a picture 40 wide.
      const render::Rect rect =
          render::Rect::sized(g->placement.x, g->placement.y, g->drawn_width(), g->drawn_height()).intersect(image.bounds());
      // A gauge lying wholly outside its window gets no picture here.
      if (rect.empty()) continue;
      // A gauge seen for the first time gets an entry with version 0, which the tests below read
      // as not yet filled.
      Picture& p = pictures_[g->id];
      // A gauge no draw reached shows what it showed; one drawn again may show the same pixels.
      const bool reached =
          std::any_of(damaged.begin(), damaged.end(), [&](const render::Rect& d) { return !d.intersect(rect).empty(); });
      if (p.version > 0 && p.rect == rect && !reached) continue;
      // keep comes first in the condition because it also copies the pixels, which must happen
      // whatever the other tests say. A gauge that moved but looks the same still gets a new
      // version, since its rect differs.
      if (!keep(p.pixels, image, rect) && p.version > 0 && p.rect == rect) continue;
      p.window = window;
      p.rect = rect;
      ++p.version;
      // Only marks the PNG as old; tile_png encodes it when somebody asks.
      p.png_current = false;
      alone_.erase(g->id); // drawn again when next asked for
      changed.push_back(g->id);
    }
  }
}

// Makes the callbacks for one run of steps. They hold a reference to events, so the list must
// outlive the run; only updates add to it, one event each.
StepHandlers LivePanel::handlers(std::vector<Json>& events) {
  StepHandlers h;
  h.before_update = [this] { fly(); };
  h.after_update = [this, &events](const UpdateRecord& record, std::span<const Step>, const UpdateStep&, int) {
    events.push_back(update_event(record));
  };
  return h;
}

// Runs exactly one update. Taking the front of the list relies on after_update having added that
// update's event.
Json LivePanel::run_update() {
  std::vector<Json> events;
  const Step update = UpdateStep{1};
  run_steps(*panel_, {&update, 1}, handlers(events));
  return std::move(events.front());
}

// Puts the flight's values for the coming update into the panel. With steps as the source nothing
// is flown, and the values stay as the steps left them.
void LivePanel::fly() {
  std::vector<Step> flown;
  if (source_ == FlightSource::demo) {
    for (const auto& [token, value] : demo_flight_at(flight_time_)) flown.push_back(SetStep{token, value});
    // The time moves on after the values are taken, so the first update flies time 0. At 20
    // updates a second it then stands at 0.05, which is also the t in that update's event.
    flight_time_ += 1.0 / rate_;
  } else if (source_ == FlightSource::replay) {
    // What changed since the last update flown, and the named variables and clicks now due.
    flown = player_->steps_at(flight_time_);
    // While the replay is paused the time stands still, though the player is still asked for the
    // steps at that time.
    if (replay_playing_) {
      flight_time_ += 1.0 / rate_;
      // The comma puts both assignments under the condition. With a duration of 10 s and 4 updates
      // a second, 10.0 is not past the end and is still flown; the next value, 10.25, is set back
      // to 10 and the playing stops.
      if (flight_time_ > timeline_.duration()) flight_time_ = timeline_.duration(), replay_playing_ = false;
    }
  }
  if (recorder_)
    for (const Step& step : flown) recorder_->record(step, panel_->update_count());
  // Run without handlers, so these steps neither call fly again nor add events.
  run_steps(*panel_, flown);
}

// Builds the event of one finished update. It also moves the record of what was sent forward, so
// it must run once for each update and its result must reach the page, or those changes are not
// told again.
Json LivePanel::update_event(const UpdateRecord& record) {
  std::vector<std::string> changed;
  draw_and_compare(changed);

  // update_base_ carries the numbering over a reset: with a base of 120, the new panel's record 1
  // goes out as 121.
  Json event = {{"update", update_base_ + record.update}, {"tick", json_number(record.tick)}};
  Json changes = Json::object();
  for (const std::string& id : changed) changes[id] = pictures_[id].version;
  event["changed"] = changes;
  Json applied = Json::array();
  for (const AppliedEvent& a : record.applied) {
    Json e = {{"event", a.event}, {"name", key_event_label(a.event)}};
    Json effect = Json::object();
    for (const auto& [token, value] : a.changes) effect[token_label(token)] = json_number(value);
    e["changes"] = effect;
    applied.push_back(std::move(e));
  }
  event["events"] = applied;
  Json sent = Json::array(), sounds = Json::array();
  // The tables hold the lookups of the latest update alone, for inspect to show; a gauge that
  // looked nothing up has no entry.
  tables_.clear();
  for (const ServiceCall& call : record.calls) {
    const std::string gauge(call.gauge);
    // A call that is none of the three kinds below adds nothing to the event.
    if (auto* k = std::get_if<KeyEventCall>(&call.what))
      sent.push_back({{"gauge", gauge}, {"event", k->event}, {"name", key_event_label(k->event)}});
    else if (auto* sound = std::get_if<SoundCall>(&call.what))
      sounds.push_back({{"gauge", gauge}, {"file", sound->file}});
    else if (auto* lookup = std::get_if<LookupCall>(&call.what))
      tables_[gauge].emplace_back(lookup->token, lookup->value);
  }
  event["sent"] = sent;
  event["sounds"] = sounds;
  Json clicks = Json::array();
  for (const ClickOutcome& c : record.clicks) {
    Json bound = Json::object();
    // A name bound without a value goes out as null, so the page can tell it from one bound to 0.
    for (const auto& [name, value] : c.bound) bound[name] = value ? Json(*value) : Json(nullptr);
    clicks.push_back({{"gauge", c.gauge},
                      {"x", json_number(c.gauge_x)},
                      {"y", json_number(c.gauge_y)},
                      {"rect", c.rect},
                      {"cursor", cursor_name(c.cursor)},
                      {"named", bound}});
  }
  event["clicks"] = clicks;
  // What moved since the last event: host variables (the tick aside) and named variables.
  Json variables = Json::object();
  for (const auto& [token, value] : sim_.tokens()) {
    // The tick goes out in a field of its own above.
    if (token == 1) continue;
    auto it = sent_tokens_.find(token);
    // NaN never equals itself, so without the second test a variable that stays NaN would be sent
    // again with each update.
    if (it != sent_tokens_.end() && (it->second == value || (std::isnan(it->second) && std::isnan(value)))) continue;
    sent_tokens_[token] = value;
    variables[token_label(token)] = json_number(value);
  }
  // A token the flight state no longer holds (a reset starts from a fresh one) reads as it does now.
  for (auto& [token, value] : sent_tokens_)
    if (!sim_.tokens().count(token) && value != sim_.token(token))
      value = sim_.token(token), variables[token_label(token)] = json_number(value);
  event["variables"] = variables;
  Json named = Json::object();
  std::set<std::string> present;
  for (const auto& [name, v] : sim_.named()) {
    present.insert(name);
    // A name that has no value counts as 0, here as in state.
    const std::int32_t value = sim_.named_value(name).value_or(0);
    auto it = sent_named_.find(name);
    if (it != sent_named_.end() && it->second == value) continue;
    sent_named_[name] = value;
    named[name] = value;
  }
  // A name the flight state no longer holds goes out once as null and is forgotten, so it is sent
  // anew if it comes back. The loop goes on from what erase returns, because the erased iterator
  // is no longer valid.
  for (auto it = sent_named_.begin(); it != sent_named_.end();)
    if (!present.count(it->first))
      named[it->first] = nullptr, it = sent_named_.erase(it);
    else
      ++it;
  event["named"] = named;
  event["problems"] = record.problems;
  Json failed = Json::array();
  for (const GaugeFailure& f : record.failures)
    failed.push_back({{"gauges", f.gauges},
                      {"module", f.crash.module},
                      {"gauge", f.crash.gauge},
                      {"element", f.crash.element},
                      {"routine", f.crash.routine},
                      {"error", f.crash.line()}});
  event["failed"] = failed;
  // An event without a flight field means that the panel is flown by steps.
  if (source_ != FlightSource::steps)
    event["flight"] = {{"source", flight_source_name(source_)}, {"t", flight_time_}, {"playing", replay_playing_}};
  return event;
}

// Gives nothing while paused, and no update runs.
std::optional<Json> LivePanel::tick() {
  if (paused_) return std::nullopt;
  return run_update();
}

// Updates even while paused, unlike tick.
Json LivePanel::update_now() { return run_update(); }

std::vector<Json> LivePanel::control(const Controls& c) {
  // What could be refused is checked before anything changes.
  if (c.rate && !(std::isfinite(*c.rate) && *c.rate >= kSlowestRate && *c.rate <= kFastestRate))
    throw RequestError(400, "the rate is from 1 to 60 updates a second");
  // The checks below judge the request by the source that will hold once it is carried out. During
  // a replay, a reset with a position but no source is refused, because the reset would leave the
  // panel flying by steps.
  const bool reset_first = c.reset.value_or(false);
  // A reset flies by steps again.
  const FlightSource flight = c.flight.value_or(reset_first ? FlightSource::steps : source_);
  if (flight == FlightSource::replay && timeline_.empty()) throw RequestError(409, "no timeline is loaded");
  if ((c.replay_playing || c.replay_position) && flight != FlightSource::replay)
    throw RequestError(409, "no timeline is being replayed");
  if (c.replay_position && !std::isfinite(*c.replay_position))
    throw RequestError(400, "the position is a number of seconds");
  std::vector<Json> events;
  // A reset ends a recording: what it did is no step a timeline holds.
  if (reset_first && recorder_) recording_ = recorder_->timeline(panel_->update_count()), recorder_.reset();
  // The recording is closed before this, as it needs the old panel's update count. The flight
  // settings come after it, as the reset puts the source, the time and the playing back to their
  // start.
  if (reset_first) events = reset();
  if (c.rate) rate_ = *c.rate;
  if (c.flight) {
    // Naming the source already flying keeps its time and its player; for a replay it only sets it
    // playing again.
    if (*c.flight != source_) flight_time_ = 0;
    if (*c.flight == FlightSource::replay && *c.flight != source_) player_ = std::make_unique<TimelinePlayer>(timeline_);
    source_ = *c.flight;
    // Choosing the replay starts it. A request that also sets replay_playing to false overrides
    // this further down, and so loads it standing at 0.
    replay_playing_ = source_ == FlightSource::replay;
  }
  if (c.replay_position) {
    // A position outside the timeline is moved to its nearer end: with 90 s, 120 becomes 90 and -5
    // becomes 0. The player must follow, or it would go on from the old place.
    flight_time_ = std::clamp(*c.replay_position, 0.0, timeline_.duration());
    player_->seek(flight_time_);
  }
  // Asking for the state that already holds does nothing, so a second start does not break off a
  // running recording. A new start drops the recording kept before.
  if (c.recording && *c.recording != recorder_.has_value()) {
    // A recording starts after the update just shown and keeps what is sent and flown until it stops.
    if (*c.recording)
      recorder_.emplace(sim_, panel_->update_count(), rate_), recording_.reset();
    else
      recording_ = recorder_->timeline(panel_->update_count()), recorder_.reset();
  }
  if (c.replay_playing) replay_playing_ = *c.replay_playing;
  if (c.paused) paused_ = *c.paused;
  if (c.outline_elements || c.outline_mouse)
    set_overlays(c.outline_elements.value_or(outline_elements_), c.outline_mouse.value_or(outline_mouse_));
  return events;
}

// Draws at once so that the outlines show even while paused. No event is made of it; the new
// picture versions can be read from state.
void LivePanel::set_overlays(bool elements, bool mouse) {
  if (elements == outline_elements_ && mouse == outline_mouse_) return;
  outline_elements_ = elements;
  outline_mouse_ = mouse;
  remake_renderers();
  std::vector<std::string> changed;
  draw_and_compare(changed);
}

// Only reads the text, leaving the flight as it is. The size is checked before any parsing, and a
// parse error becomes a 400 with the parser's own words.
Timeline LivePanel::read_timeline_upload(const std::string& text) {
  if (text.size() > kMaxTimelineBody) throw RequestError(413, "the timeline is larger than 8 MB");
  try {
    return parse_timeline(text);
  } catch (const std::runtime_error& e) {
    throw RequestError(400, e.what());
  }
}

// Replaces the timeline and plays it from the start. The player is made after the new timeline is
// in place, because it is built from it.
void LivePanel::play_timeline(Timeline timeline) {
  timeline_ = std::move(timeline);
  player_ = std::make_unique<TimelinePlayer>(timeline_);
  source_ = FlightSource::replay;
  flight_time_ = 0;
  replay_playing_ = true;
}

// Null when the panel has no such gauge; inspect, gauge_png and tile_png answer that with a 404.
GaugeInstance* LivePanel::gauge_named(const std::string& name) const { return panel_->find_gauge(name); }

// Counts the new named variables and the new unnamed tokens the steps would make, and throws when
// either would pass its limit. Nothing is changed; apply adds the counts. The sets count a
// variable once however many steps set it.
std::pair<std::size_t, std::size_t> LivePanel::variables_created_by(const std::vector<Step>& steps) const {
  std::set<std::string> new_names;
  std::set<UINT32> new_tokens;
  for (const Step& step : steps)
    if (auto* n = std::get_if<NamedStep>(&step); n && !sim_.named().count(n->name)) {
      // The length matters only for a name not yet there; setting an existing variable is not held
      // to it.
      if (n->name.size() > kLongestCreatedName)
        throw RequestError(400, "a new named variable's name is at most " + std::to_string(kLongestCreatedName) + " bytes");
      new_names.insert(n->name);
    } else if (auto* s = std::get_if<SetStep>(&step); s && !sim_.tokens().count(s->token) && !find_token_name(s->token))
      new_tokens.insert(s->token);
  // Every variable made lives as long as the panel and goes out with every state: a client makes only so many.
  if (created_named_ + new_names.size() > kMostCreatedVariables)
    throw RequestError(409, "the page may create " + std::to_string(kMostCreatedVariables) +
                                " named variables of its own, and has made " + std::to_string(created_named_));
  if (created_tokens_ + new_tokens.size() > kMostCreatedVariables)
    throw RequestError(409, "the page may create " + std::to_string(kMostCreatedVariables) +
                                " host variables by token number, and has made " + std::to_string(created_tokens_));
  return {new_names.size(), new_tokens.size()};
}

// Runs the page's steps and returns the events of the updates among them, which may be none. The
// whole list is judged first, against the panel as it stands before the first step, so a refused
// list leaves no half of itself behind.
std::vector<Json> LivePanel::apply(const std::vector<Step>& steps) {
  for (const Step& step : steps)
    if (const auto refusal = refuse_live_step_now(step, *panel_, paused_)) throw refused(*refusal);
  const auto [names, tokens] = variables_created_by(steps);
  // Counted before the steps run, so a list that breaks off halfway still counts in full.
  created_named_ += names;
  created_tokens_ += tokens;
  std::vector<Json> events;
  // One at a time, so a recording keeps each at the update that shows it.
  for (const Step& step : steps) {
    // Recorded before it runs, because an update step raises the count it is filed under.
    if (recorder_) recorder_->record(step, panel_->update_count());
    run_steps(*panel_, {&step, 1}, handlers(events));
  }
  return events;
}

// Lists every token that has a name, whether or not the flight state holds it yet, and then those
// held without a name under their number, such as "5000".
Json LivePanel::variables_json() const {
  Json variables = Json::object();
  std::set<UINT32> named_tokens;
  for (const TokenName& n : token_names()) {
    named_tokens.insert(n.token);
    variables[std::string(n.name)] = {
        {"token", n.token}, {"value", json_number(sim_.token(n.token))}, {"meaning", n.meaning}};
  }
  for (const auto& [token, value] : sim_.tokens())
    if (!named_tokens.count(token)) variables[std::to_string(token)] = {{"token", token}, {"value", json_number(value)}};
  return variables;
}

// Gives the whole state, where update_event gives differences. It draws nothing and leaves the
// record of what was sent alone.
Json LivePanel::state() const {
  Json s = {{"update", update_count()}, {"rate", rate_}, {"paused", paused_}};
  s["flight"] = {{"source", flight_source_name(source_)},
                 {"t", flight_time_},
                 {"playing", replay_playing_},
                 {"duration", source_ == FlightSource::replay ? timeline_.duration() : kDemoFlightSeconds}};
  Json legend = Json::array();
  for (const render::OutlineColour& c : render::outline_legend()) {
    // Eight characters hold the sign, six hex digits and the closing zero: red 255, green 128 and
    // blue 0 give "#ff8000".
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", render::red(c.colour), render::green(c.colour),
                  render::blue(c.colour));
    legend.push_back({{"meaning", c.meaning}, {"colour", colour}});
  }
  s["overlays"] = {{"elements", outline_elements_}, {"mouse", outline_mouse_}, {"legend", legend}};
  // The start is counted back from now: 40 updates recorded at update 120 give 80. The seconds use
  // the recorder's own rate, so 40 updates at 20 a second are 2 s even if the panel's rate has
  // changed since.
  const int recorded = recorder_ ? recorder_->updates(panel_->update_count()) : 0;
  s["recording"] = {{"on", recorder_.has_value()},
                    {"start", update_count() - recorded},
                    {"seconds", recorder_ ? recorded / recorder_->rate() : 0.0},
                    {"full", recorder_ ? Json(recorder_->full()) : Json("")},
                    {"kept", recording_ ? Json(recording_->duration()) : Json(nullptr)}};
  s["variables"] = variables_json();
  Json named = Json::object();
  for (const auto& [name, v] : sim_.named())
    named[name] = {{"value", sim_.named_value(name).value_or(0)}, {"owner", v.owner}};
  s["named"] = named;
  Json windows = Json::array();
  for (std::size_t w = 0; w < panel_->windows().size(); ++w) {
    const auto [width, height] = panel_->window_size(static_cast<int>(w));
    const PanelWindow& window = panel_->windows()[w];
    windows.push_back({{"index", w}, {"name", window.name}, {"title", window.title}, {"width", width}, {"height", height}});
  }
  s["windows"] = windows;
  Json gauges = Json::array();
  for (const auto& g : panel_->gauges()) {
    // Looked up with find, since this must not make entries. A gauge not drawn so far has version
    // 0 and a null picture.
    auto p = pictures_.find(g->id);
    auto r = reloads_.find(g->id);
    gauges.push_back({{"id", g->id},
                      {"module", g->module_name()},
                      {"window", g->window},
                      {"x", g->placement.x},
                      {"y", g->placement.y},
                      {"width", g->drawn_width()},
                      {"height", g->drawn_height()},
                      {"gauge_width", g->width},
                      {"gauge_height", g->height},
                      {"version", p != pictures_.end() ? p->second.version : 0},
                      // Where its picture lies on the window: the gauge as far as the window shows it.
                      {"picture", p != pictures_.end() ? Json{{"x", p->second.rect.x0},
                                                              {"y", p->second.rect.y0},
                                                              {"width", p->second.rect.width()},
                                                              {"height", p->second.rect.height()}}
                                                       : Json(nullptr)},
                      {"reloads", r != reloads_.end() ? r->second : 0},
                      {"failed", g->failure.empty() ? Json(nullptr) : Json(g->failure)},
                      {"loaded", g->module != nullptr}});
  }
  s["gauges"] = gauges;
  s["reload_problems"] = reload_problems_;
  s["warnings"] = panel_->warnings();
  return s;
}

// Describes one gauge from the inside: its elements, the lookups of its latest update and its
// mouse areas.
Json LivePanel::inspect(const std::string& name) const {
  GaugeInstance* g = gauge_named(name);
  if (!g) throw RequestError(404, "no gauge '" + name + "' on the panel");
  Json elements = Json::array();
  // elements and states run side by side, one state for each element. The page's index counts from
  // 1.
  for (std::size_t i = 0; i < g->elements.size(); ++i) {
    const ELEMENT_HEADER* e = g->elements[i];
    const ElementState& st = g->states[i];
    Json values = Json::array();
    for (int a = 0; a < st.axes; ++a) values.push_back(json_number(st.values[a]));
    Json row = {{"index", i + 1},     {"kind", element_kind_name(e->element_type)},
                {"x", e->position.x}, {"y", e->position.y},
                {"values", values},   {"hidden", st.hidden},
                {"drawn", st.drawn}};
    // The picture as the kind's row names it: an icon's by its value, another's its own.
    const ElementKind* kind = element_kind(e->element_type);
    // An icon has several pictures and its first value chooses one; a value that matches none
    // gives null.
    if (kind && kind->bitmaps == ElementBitmaps::icon_pictures) {
      auto picture = icon_picture(*reinterpret_cast<const ELEMENT_ICON*>(e), st.values[0]);
      row["picture"] = picture ? Json(*picture) : Json(nullptr);
    } else
      row["picture"] = e->resource_id;
    // The gauge's 8-bit text, as the characters the picture draws.
    if (kind && kind->text) row["text"] = ansi_to_utf8(st.text);
    elements.push_back(std::move(row));
  }
  Json table = Json::array();
  auto reads = tables_.find(g->id);
  if (reads != tables_.end())
    for (const auto& [token, value] : reads->second)
      table.push_back({{"token", token}, {"name", token == 0 ? "" : token_label(token)}, {"value", json_number(value)}});
  Json mouse = Json::array();
  std::map<int, std::string> never; // children no click reaches, and why
  // A gauge still waiting for its module has no mouse table, and its list stays empty.
  const MOUSERECT* gauge_rects = g->module ? g->gauge().mouse_rect : nullptr;
  for (const MouseArea& a : mouse_areas(gauge_rects, g->width, g->height))
    if (!a.reached()) never[a.index] = a.never_reached;
  // The table ends at its end mark; the fixed bound keeps the loop from running on through one
  // that has none.
  if (const MOUSERECT* rects = gauge_rects)
    for (int i = 0; i < kMaxMouseRects && rects[i].rect_type != MOUSE_RECT_EOL; ++i) {
      const MOUSERECT& r = rects[i];
      const auto n = never.find(i);
      mouse.push_back({{"index", i},
                       {"type", r.rect_type == MOUSE_RECT_PARENT       ? "parent"
                                : r.rect_type == MOUSE_RECT_CHILD      ? "child"
                                : r.rect_type == MOUSE_RECT_END_PARENT ? "end of parent"
                                                                       : "other"},
                       {"x", r.relative_box.x},
                       {"y", r.relative_box.y},
                       {"width", r.relative_box.size_x},
                       {"height", r.relative_box.size_y},
                       {"cursor", cursor_name(r.cursor)},
                       {"flags", r.mouse_flags},
                       {"never_reached", n != never.end() ? Json(n->second) : Json(nullptr)}});
    }
  auto r = reloads_.find(g->id);
  return {{"id", g->id},
          {"module", g->module_name()},
          {"file", g->module_file().filename().string()},
          {"window", g->window},
          {"width", g->width},
          {"height", g->height},
          {"update", update_count()},
          {"reloads", r != reloads_.end() ? r->second : 0},
          {"elements", elements},
          {"variable_table", table},
          {"mouse", mouse}};
}

// Turns what the page calls a window into its index; a negative answer from find_window means
// there is none.
int LivePanel::window_named(const std::string& which) const {
  const int w = find_window(panel_->windows(), which);
  if (w < 0) throw RequestError(404, "the panel has no window '" + which + "'");
  return w;
}

std::string LivePanel::cursor_at(int window, double x, double y) const {
  return cursor_name(panel_->cursor_at(x, y, window));
}

// Returns the cached string itself, which a later call for the same window may rewrite.
const std::string& LivePanel::window_png(int window) {
  auto it = renderers_.find(window);
  if (it == renderers_.end()) throw RequestError(404, "the panel has no window " + std::to_string(window));
  // A renderer that has not drawn yet has an image of width 0, so the windows are drawn now.
  if (it->second->image().width() == 0) {
    std::vector<std::string> changed;
    draw_and_compare(changed);
  }
  auto& png = window_pngs_[window];
  auto& made_at = window_png_update_[window];
  if (png.empty() || made_at != update_count()) {
    png = render::encode_png(it->second->image());
    made_at = update_count();
  }
  return png;
}

const std::string& LivePanel::gauge_png(const std::string& name) {
  GaugeInstance* g = gauge_named(name);
  if (!g) throw RequestError(404, "no gauge '" + name + "' on the panel");
  auto renderer = renderers_.find(g->window);
  if (renderer == renderers_.end()) throw RequestError(404, "gauge '" + name + "' is not on a drawn window");
  // Drawn when asked for, once an update: the page itself shows tiles of the window.
  Alone& alone = alone_[g->id];
  // Encoded once for each update. draw_and_compare and remake_renderers drop the entry when the
  // gauge may look different, which forces a new drawing within the same update.
  if (alone.png.empty() || alone.update != update_count()) {
    alone.png = render::encode_png(renderer->second->gauge_alone(*panel_, *g));
    alone.update = update_count();
  }
  return alone.png;
}

// Gives the gauge as cut from its window, while gauge_png draws it alone.
const std::string& LivePanel::tile_png(const std::string& name) {
  GaugeInstance* g = gauge_named(name);
  if (!g) throw RequestError(404, "no gauge '" + name + "' on the panel");
  auto it = pictures_.find(g->id);
  // No picture may only mean that nothing was drawn so far, so the windows are drawn once. If it
  // is still missing, the window shows no part of the gauge.
  if (it == pictures_.end()) {
    std::vector<std::string> changed;
    draw_and_compare(changed);
    it = pictures_.find(g->id);
    if (it == pictures_.end()) throw RequestError(404, "gauge '" + name + "' is not on a drawn window");
  }
  Picture& p = it->second;
  // Encoded at most once for each version, however often the page asks.
  if (!p.png_current) {
    p.png = render::encode_png(p.pixels);
    p.png_current = true;
  }
  return p.png;
}

// Finds a file's problems by their opening words, so each message about a file must begin with its
// name and a space. The space keeps "fuel.gau" from matching a message about "fuel.gau2".
void LivePanel::forget_problems_of(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  std::erase_if(reload_problems_, [&](const std::string& p) { return p.rfind(name + " ", 0) == 0; });
}

void LivePanel::reload(const ModuleFile& file, std::vector<Json>& events) {
  try {
    const std::vector<std::string> ids = panel_->reload_module(file);
    for (const std::string& id : ids) ++reloads_[id];
    // New renderers draw the windows afresh with the new module; the comparison then reports only
    // the gauges whose pictures really differ.
    remake_renderers();
    std::vector<std::string> changed;
    draw_and_compare(changed);
    forget_problems_of(file.path);
    Json changes = Json::object();
    for (const std::string& id : changed) changes[id] = pictures_[id].version;
    events.push_back({{"reload", {{"file", file.path.filename().string()}, {"gauges", ids}}}, {"changed", changes}});
  } catch (const std::exception& e) {
    refuse_reload(file.path, e.what(), events, false); // the panel said why in the waiting gauges' places
  }
}

// True when gauges of this file exist and none of them has its module. One loaded gauge makes it
// false, and so does a file no gauge uses.
bool LivePanel::only_waiting_for(const std::filesystem::path& file) const {
  bool waiting = false;
  for (const auto& g : panel_->gauges())
    if (g->module_file() == file) {
      if (g->module) return false;
      waiting = true;
    }
  return waiting;
}

void LivePanel::refuse_reload(const std::filesystem::path& file, const std::string& why, std::vector<Json>& events,
                              bool tell_waiting) {
  // A module whose gauges a crash stopped has nothing running on; one never loaded has nothing at all.
  bool stopped = false;
  for (const auto& g : panel_->gauges()) stopped = stopped || (g->module_file() == file && !g->failure.empty());
  const bool waiting = only_waiting_for(file);
  const std::string name = file.filename().string();
  // Waiting is tested before stopped, because a waiting gauge can have a failure text too and
  // would otherwise be called stopped.
  const std::string problem = name + " did not load; " +
                              (waiting   ? "its gauges wait for a build that does: "
                               : stopped ? "its gauges stay stopped: "
                                         : "the old module runs on: ") +
                              why;
  // Older messages about the file go first, so they do not pile up with each failed build.
  forget_problems_of(file);
  // A waiting gauge's failure says why, whatever the file did last.
  if (!waiting)
    reload_problems_.push_back(problem);
  else if (tell_waiting)
    panel_->still_waiting(file, why);
  events.push_back({{"reload_failed", {{"file", name}, {"error", why}, {"message", problem}}}});
}

// Handles the trials that have finished, then the files that have changed, and returns the events
// of both. It never waits for a trial; one still running is looked at again on the next call.
std::vector<Json> LivePanel::check_modules() {
  std::vector<Json> events;
  for (auto it = trials_.begin(); it != trials_.end();) {
    const std::optional<std::vector<std::string>> result = it->second.load->poll();
    if (!result) {
      ++it;
      continue;
    }
    // Moved out before the erase below destroys the entry that holds it.
    const ModuleFile file = std::move(it->second.file);
    // Each trial here has a single file, hence a single answer; an empty one means that the build
    // loaded.
    const std::string why = result->at(0);
    it = trials_.erase(it);
    if (why.empty())
      reload(file, events);
    else
      refuse_reload(file.path, why, events);
  }
  for (const ModuleChange& change : watch_.poll()) {
    // Dropping the old trial also leaves the key free for the emplace below, which would not
    // replace an existing entry.
    trials_.erase(change.file); // a newer build replaces the one under trial
    if (change.removed) {
      const std::string name = change.file.filename().string();
      const bool waiting = only_waiting_for(change.file);
      const std::string problem =
          name + " was removed; " + (waiting ? "its gauges wait for it" : "the loaded module runs on");
      forget_problems_of(change.file);
      if (waiting)
        panel_->still_waiting(change.file, name + " was removed");
      else
        reload_problems_.push_back(problem);
      events.push_back({{"module_removed", {{"file", name}, {"message", problem}}}});
      continue;
    }
    // A file that cannot be read or a trial that cannot start is reported for that file alone, and
    // the other changes are still handled.
    try {
      // Read once: the trial and the load that follows it take the same bytes.
      ModuleFile file = read_module_file(change.file);
      if (config_.workbench.empty()) {
        reload(file, events);
        continue;
      }
      // The trial is made from file before file is moved into the map; the other way round it
      // would be given an emptied one.
      auto load = std::make_unique<TrialLoad>(config_.workbench, std::span<const ModuleFile>(&file, 1));
      trials_.emplace(change.file, Trial{std::move(file), std::move(load)});
    } catch (const std::exception& e) {
      refuse_reload(change.file, e.what(), events);
    }
  }
  return events;
}

} // namespace kestrin::serve
