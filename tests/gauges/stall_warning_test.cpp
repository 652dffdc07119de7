// The stall caution light: its records against the light's tables, the
// face's pass-through callback, the two bitmaps it carries and how the lit
// face lies over the unlit one.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <variant>
#include <vector>

#include "loader/dib.h"
#include "support/gauge_expectations.h"
#include "support/module_harness.h"
#include "panel/panel.h"
#include "render/panel_renderer.h"
#include "support/golden.h"

namespace {

using kestrin::testing::ModuleHarness;
using kestrin::testing::expect_chain;
using kestrin::testing::expect_gauge_header;
using kestrin::testing::expect_nothing_clickable;
using kestrin::testing::same_value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr UINT32 kStallWarning = 67;
constexpr int kFace = 2;

kestrin::DibImage picture(ModuleHarness& light, int id) {
  auto bytes = light.module().bitmap(id);
  if (!bytes) throw std::runtime_error("no bitmap " + std::to_string(id));
  auto decoded = kestrin::decode_dib(*bytes);
  if (auto* why = std::get_if<std::string>(&decoded)) throw std::runtime_error(*why);
  return std::get<kestrin::DibImage>(decoded);
}

TEST(StallWarningRecords, AsTheLightsTables) {
  ModuleHarness light("stall_warning");
  const GAUGEHDR& g = light.gauge();
  expect_gauge_header(g, "KESTRIN");

  expect_chain(light.chain(), light.gauge(),
               {{ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}}, {ELEMENT_TYPE_ICON, 0x1100, {6, 5}, {0, 0}}});

  const auto* face = light.element_as<ELEMENT_ICON>(kFace);
  EXPECT_EQ(face->source_var.id, kStallWarning);
  EXPECT_EQ(face->switch_type, 3u);
  EXPECT_EQ(face->icon_count, 2u);

  expect_nothing_clickable(g.mouse_rect);
}

TEST(StallWarning, FaceShowsTokenSixtySevenUnchanged) {
  ModuleHarness light("stall_warning");
  light.install();
  for (double value : {0.0, 1.0, 0.5, 2.0, -1.0, -0.0, 1e300, kNaN}) {
    light.services.tokens = {{kStallWarning, value}};
    light.update();
    EXPECT_TRUE(same_value(light.callback(kFace), value)) << value;
  }
}

TEST(StallWarning, NeverCallsTheHost) {
  ModuleHarness light("stall_warning");
  light.install();
  light.services.tokens = {{kStallWarning, 1.0}};
  light.update();
  for (SINT32 id : {0, 1, 3, 5, 7, 8, 9, 11, 12, 13, 255, -1, -6}) light.service(id);
  EXPECT_TRUE(light.services.calls.empty());
  EXPECT_EQ(light.element(kFace)->image_flags, 0x83u);
}

TEST(StallWarningBitmaps, ExactlyTheUnlitLightAndTheLitFace) {
  ModuleHarness light("stall_warning");
  EXPECT_EQ(light.module().bitmap_ids(), (std::vector<int>{256, 4352})) << "no picture 4353";
  const kestrin::DibImage unlit = picture(light, 256);
  const kestrin::DibImage lit = picture(light, 4352);
  EXPECT_EQ(unlit.width, 60);
  EXPECT_EQ(unlit.height, 60);
  EXPECT_EQ(lit.width, 42);
  EXPECT_EQ(lit.height, 41);
  EXPECT_EQ(unlit.bits_per_pixel, 8);
  EXPECT_EQ(lit.bits_per_pixel, 8);

  // Placed at (6, 5) the lit face covers the unlit face, x 6 to 47 and y 5 to 45,
  // and nothing of the frame around it.
  auto at = [&](int x, int y) { return unlit.pixels[static_cast<std::size_t>(y) * unlit.width + x]; };
  const kestrin::RgbPixel face = at(6, 5);
  EXPECT_EQ(at(47, 5), face);
  EXPECT_EQ(at(6, 45), face);
  EXPECT_EQ(at(47, 45), face);
  for (auto [x, y] : {std::pair{5, 5}, {48, 5}, {6, 4}, {6, 46}, {48, 45}, {47, 46}}) EXPECT_NE(at(x, y), face) << x << ", " << y;
  // Column 0 and rows 56 to 59 are transparent; nothing of the lit face is.
  const kestrin::RgbPixel black{0, 0, 0};
  for (int y = 0; y < 60; ++y) EXPECT_EQ(at(0, y), black) << "row " << y;
  for (int y = 56; y < 60; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(at(x, y), black) << x << ", " << y;
  for (const kestrin::RgbPixel& p : lit.pixels) ASSERT_NE(p, black);
}

// The light as the panel draws it. Token 67 at 0 selects the lit face; at 1
// it selects picture 4353, which the module does not carry: nothing is drawn
// for it, so the unlit light shows, and the panel says so once.
TEST(StallWarningPictures, GoldenLitFaceAndTheMissingPicture) {
  using kestrin::testing::expect_golden;
  struct Case {
    const char* name;
    double token_67;
    std::size_t problems;
  };
  for (const Case& c : {Case{"stall_warning_0", 0.0, 0}, Case{"stall_warning_1", 1.0, 1}}) {
    kestrin::Sim sim;
    kestrin::Panel panel(sim, kestrin::testing::gauge_dir());
    panel.add_gauges_in_a_row({"stall_warning"});
    sim.set_token(kStallWarning, c.token_67);
    std::vector<std::string> problems;
    kestrin::render::RenderSettings settings;
    settings.report = [&](const std::string& line) { problems.push_back(line); };
    kestrin::render::PanelRenderer renderer(settings);
    for (int i = 0; i < 3; ++i) {
      panel.update();
      for (const std::string& line : panel.take_record().problems) problems.push_back(line);
      renderer.invalidate();
      renderer.draw(panel, 0);
    }
    ASSERT_EQ(problems.size(), c.problems) << c.name;
    if (c.problems > 0) {
      EXPECT_NE(problems[0].find("icon picture 4353 is not among the module's bitmaps"), std::string::npos) << problems[0];
    }
    expect_golden(c.name, renderer.image());
  }
}

} // namespace
