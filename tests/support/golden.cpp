/*
 * Draws gauges and scenarios into pictures and holds pictures against PNG references. The render
 * functions build a new Sim and Panel, run the steps and one more update, and return the image of
 * window 0. A test hands such an image to expect_golden, which asks the environment whether to
 * rewrite the reference, lets compare_with_golden do the file work and turns its result into a
 * test failure or a printed note. Pictures that disagree are left in the output folder for a look.
 */
#include "golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "module_harness.h"
#include "panel/panel.h"
#include "render/panel_renderer.h"
#include "render/picture_comparison.h"
#include "script/cruise_state.h"
#include "script/scenario.h"
#include "script/step_runner.h"
#include "sim/token_names.h"

namespace kestrin::testing {

namespace {

// Unset, empty and "0" mean no; any other value means yes, even "no".
bool refresh_requested() {
  const char* v = std::getenv("KESTRIN_REFRESH_GOLDEN");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

} // namespace

GoldenPlaces default_golden_places() {
  return {std::filesystem::path(KESTRIN_SOURCE_DIR) / "tests" / "golden", KESTRIN_GOLDEN_OUT_DIR};
}

// Refreshing comes first and compares nothing. After that a missing reference, an unreadable one
// and a picture beyond the limits all end as a mismatch, each with its own message.
GoldenResult compare_with_golden(const std::string& name, const render::Image& image, const GoldenPlaces& places,
                                 int tolerance, bool refresh) {
  const auto reference = places.references / (name + ".png");
  std::error_code ec;
  // Asked before anything is written, so the refresh message can tell a new image from a rewritten
  // one.
  const bool exists = std::filesystem::exists(reference, ec);
  if (refresh) {
    std::filesystem::create_directories(places.references, ec);
    if (auto why = render::write_png(reference, image)) return {GoldenResult::mismatch, *why};
    return {GoldenResult::written, (exists ? "golden image rewritten: " : "new golden image written: ") +
                                       reference.string() + " (look at it before committing it)"};
  }
  if (!exists) {
    // Nothing to compare with is a failure; the picture waits in the output folder.
    std::filesystem::create_directories(places.output, ec);
    const auto actual_path = places.output / (name + "_actual.png");
    render::write_png(actual_path, image);
    return {GoldenResult::mismatch, name + ": no golden image " + reference.string() + " (this picture is " +
                                        actual_path.string() +
                                        "; ./build.sh golden or KESTRIN_REFRESH_GOLDEN=1 writes the references)"};
  }
  const auto expected_image = render::read_png(reference);
  if (!expected_image) return {GoldenResult::mismatch, "cannot read golden image " + reference.string()};

  // The one tolerance applies to each of the four channels.
  const render::PictureLimits limits{{tolerance, tolerance, tolerance, tolerance}, 0};
  const render::PictureComparison c = render::compare_pictures(image, *expected_image, limits);
  if (c.agrees) return {GoldenResult::matched, ""};
  std::filesystem::create_directories(places.output, ec);
  const auto actual_path = places.output / (name + "_actual.png");
  const auto diff_path = places.output / (name + "_diff.png");
  render::write_png(actual_path, image);
  // A difference picture needs two images of the same size; otherwise only the actual picture is
  // written and named in the message.
  if (c.same_size) render::write_png(diff_path, render::difference_picture(image, *expected_image, limits.tolerance));
  return {GoldenResult::mismatch, name + ": " + render::describe(c, limits, "golden") + " (see " + actual_path.string() +
                                      (c.same_size ? " and " + diff_path.string() : "") +
                                      "; KESTRIN_REFRESH_GOLDEN=1 rewrites the reference)"};
}

void expect_golden(const std::string& name, const render::Image& image, int tolerance) {
  const GoldenResult r = compare_with_golden(name, image, default_golden_places(), tolerance, refresh_requested());
  if (r.outcome == GoldenResult::mismatch) ADD_FAILURE() << r.message;
  else if (r.outcome == GoldenResult::written) std::printf("[ golden   ] %s\n", r.message.c_str());
}

namespace {

render::Image draw_window(Panel& panel, int window) {
  render::RenderSettings settings;
  // Turns whatever the renderer reports while drawing into a test failure, so a picture that
  // happens to match cannot hide it.
  settings.report = [](const std::string& line) { ADD_FAILURE() << "drawing reported: " << line; };
  render::PanelRenderer renderer(settings);
  renderer.draw(panel, window);
  return renderer.image();
}

// The steps as the workbench runs them, then one update more.
void run(Panel& panel, std::vector<Step> steps) {
  // Values set by the last step reach the gauges only through an update, so one is added at the
  // end. The list is the function's own copy, and the caller's stays as it was.
  steps.emplace_back(std::in_place_type<UpdateStep>, UpdateStep{1});
  run_steps(panel, steps);
}

} // namespace

render::Image render_module(const std::string& deliverable, const std::vector<Step>& steps) {
  // Declared before the panel, which is built on it, so that it is destroyed after it.
  Sim sim;
  Panel panel(sim, gauge_dir());
  panel.add_gauges_in_a_row({deliverable});
  run(panel, steps);
  return draw_window(panel, 0);
}

render::Image render_module(const std::string& deliverable, const std::vector<std::pair<std::string, double>>& set) {
  std::vector<Step> steps;
  for (const auto& [name, value] : set) {
    const auto token = parse_token(name);
    // An unknown name throws before anything is drawn, rather than giving a picture without that
    // setting.
    if (!token) throw std::invalid_argument("unknown variable " + name);
    steps.push_back(SetStep{*token, value});
  }
  return render_module(deliverable, steps);
}

render::Image render_scenario(const std::filesystem::path& scenario, bool cruise) {
  const Scenario s = read_scenario(scenario);
  Sim sim;
  Panel panel(sim, gauge_dir());
  // A list of gauges wins over a panel file, and the built-in panel serves only when the scenario
  // names neither.
  if (!s.gauges.empty()) panel.add_gauges_in_a_row(s.gauges);
  else if (s.panel) panel.add_layout(read_panel_cfg(*s.panel));
  else panel.add_layout(parse_panel_cfg(default_panel_cfg(), "the built-in panel"), true);
  std::vector<Step> steps;
  if (cruise) {
    const auto c = cruise_state();
    steps.assign(c.begin(), c.end());
  }
  // The scenario's steps follow the cruise ones, so where both set a variable the scenario has the
  // last word.
  steps.insert(steps.end(), s.steps.begin(), s.steps.end());
  run(panel, steps);
  return draw_window(panel, 0);
}

} // namespace kestrin::testing
