#include "golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "module_harness.h"
#include "panel/panel.h"
#include "render/panel_renderer.h"
#include "script/cruise_state.h"
#include "script/scenario.h"
#include "script/step_runner.h"
#include "sim/token_names.h"

namespace kestrin::testing {

namespace {

std::string colour_text(render::Pixel p) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "(%u, %u, %u, %u)", render::red(p), render::green(p), render::blue(p), render::alpha(p));
  return buf;
}

// Straight colours as the PNG holds them, so the comparison sees what a viewer shows.
render::Pixel straight(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  return render::pixel(p[0], p[1], p[2], p[3]);
}

int channel_difference(render::Pixel a, render::Pixel b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return most;
}

// The actual picture in grey, every pixel beyond the tolerance in red, brighter for a larger difference.
render::Image difference_picture(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
                                 int width, int height, int tolerance) {
  render::Image diff(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const render::Pixel a = straight(actual, width, x, y), e = straight(expected, width, x, y);
      const int d = channel_difference(a, e);
      if (d > tolerance) {
        diff.set(x, y, render::pixel(std::min(255, 128 + d), 0, 0));
      } else {
        const unsigned grey = (render::red(a) + render::green(a) + render::blue(a)) / 12 + 20;
        diff.set(x, y, render::pixel(grey, grey, grey));
      }
    }
  return diff;
}

bool refresh_requested() {
  const char* v = std::getenv("KESTRIN_REFRESH_GOLDEN");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

} // namespace

GoldenPlaces default_golden_places() {
  return {std::filesystem::path(KESTRIN_SOURCE_DIR) / "tests" / "golden", KESTRIN_GOLDEN_OUT_DIR};
}

GoldenResult compare_with_golden(const std::string& name, const render::Image& image, const GoldenPlaces& places,
                                 int tolerance, bool refresh) {
  const auto reference = places.references / (name + ".png");
  std::error_code ec;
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

  std::string why;
  const int width = image.width(), height = image.height();
  const std::vector<std::uint8_t> actual = render::straight_rgba(image);
  const std::vector<std::uint8_t> expected = render::straight_rgba(*expected_image);
  if (expected_image->width() != width || expected_image->height() != height) {
    why = "size " + std::to_string(width) + " x " + std::to_string(height) + " differs from the golden image's " +
          std::to_string(expected_image->width()) + " x " + std::to_string(expected_image->height());
  } else {
    int differing = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const render::Pixel a = straight(actual, width, x, y), e = straight(expected, width, x, y);
        if (channel_difference(a, e) <= tolerance) continue;
        if (differing++ == 0)
          why = "first differing pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): actual " + colour_text(a) +
                ", golden " + colour_text(e);
      }
    if (differing == 0) return {GoldenResult::matched, ""};
    why += "; " + std::to_string(differing) + " pixels differ by more than " + std::to_string(tolerance);
  }
  std::filesystem::create_directories(places.output, ec);
  const auto actual_path = places.output / (name + "_actual.png");
  const auto diff_path = places.output / (name + "_diff.png");
  render::write_png(actual_path, image);
  if (expected_image->width() == width && expected_image->height() == height)
    render::write_png(diff_path, difference_picture(actual, expected, width, height, tolerance));
  return {GoldenResult::mismatch, name + ": " + why + " (see " + actual_path.string() + " and " + diff_path.string() +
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
  settings.report = [](const std::string& line) { ADD_FAILURE() << "drawing reported: " << line; };
  render::PanelRenderer renderer(settings);
  renderer.draw(panel, window);
  return renderer.image();
}

// The steps as the workbench runs them, then one update more.
void run(Panel& panel, std::vector<Step> steps) {
  steps.push_back(UpdateStep{1});
  run_steps(panel, steps);
}

} // namespace

render::Image render_module(const std::string& deliverable, const std::vector<Step>& steps) {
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
    if (!token) throw std::invalid_argument("unknown variable " + name);
    steps.push_back(SetStep{*token, value});
  }
  return render_module(deliverable, steps);
}

render::Image render_scenario(const std::filesystem::path& scenario, bool cruise) {
  const Scenario s = read_scenario(scenario);
  Sim sim;
  Panel panel(sim, gauge_dir());
  if (!s.gauges.empty()) panel.add_gauges_in_a_row(s.gauges);
  else if (s.panel) panel.add_layout(read_panel_cfg(*s.panel));
  else panel.add_layout(parse_panel_cfg(default_panel_cfg(), "the built-in panel"), true);
  std::vector<Step> steps;
  if (cruise) {
    const auto c = cruise_state();
    steps.assign(c.begin(), c.end());
  }
  steps.insert(steps.end(), s.steps.begin(), s.steps.end());
  run(panel, steps);
  return draw_window(panel, 0);
}

} // namespace kestrin::testing
