// Golden images of drawings only a test program can make (a synthetic
// gauge, a renderer driven by hand): kept as a PNG in tests/golden/<name>.png
// and compared as kestrin-panel test compares pictures
// (render/picture_comparison.h), each channel within a small tolerance. A
// gauge at a state a scenario can reach is a test folder under tests/golden
// instead, which kestrin-panel test runs.
//
//   expect_golden("every_element_kind", renderer.image());
//
// A reference that is not there fails, leaving the picture as
// <name>_actual.png in the build's golden folder. A mismatch fails, names the
// first differing pixel with both colours, and writes <name>_actual.png and
// <name>_diff.png there. References are written only when asked:
// KESTRIN_REFRESH_GOLDEN=1 in the environment rewrites every reference a
// test compares (./build.sh golden does it for all of them); look at each
// changed picture before committing it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "render/image.h"
#include "script/step.h"

namespace kestrin::testing {

constexpr int kGoldenTolerance = 3; // per channel, of 255

struct GoldenPlaces {
  std::filesystem::path references; // tests/golden
  std::filesystem::path output;     // where _actual and _diff pictures go
};
GoldenPlaces default_golden_places();

struct GoldenResult {
  enum Outcome { matched, written, mismatch } outcome;
  std::string message;
};

// The comparison behind expect_golden, with its places and refresh flag given.
GoldenResult compare_with_golden(const std::string& name, const render::Image& image, const GoldenPlaces& places,
                                 int tolerance = kGoldenTolerance, bool refresh = false);

// Compares with tests/golden/<name>.png and reports through GoogleTest.
void expect_golden(const std::string& name, const render::Image& image, int tolerance = kGoldenTolerance);

// A module's gauge alone on a window of its own size, drawn as the panel
// draws it, after the steps (sets, named variables, clicks and updates, in
// order) and one update more.
render::Image render_module(const std::string& deliverable, const std::vector<Step>& steps = {});
render::Image render_module(const std::string& deliverable, const std::vector<std::pair<std::string, double>>& set);
// Window 0 of a scenario's panel after its script, with the cruise state first if asked.
render::Image render_scenario(const std::filesystem::path& scenario, bool cruise = false);

} // namespace kestrin::testing
