// The panel drawn: gauges at their places and sizes from the layout, the
// built-in panel with what is built of it, damage tracking, the outlines for
// gauge authors, the render command and the scenario's render step, and the
// golden picture of a gauge with every element kind.
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/wait.h>

#include "drawing_fixture.h"
#include "render/panel_renderer.h"
#include "support/golden.h"
#include "support/module_harness.h"
#include "support/scratch_path.h"
#include "support/workbench_command.h"

namespace kestrin::render::testing {
namespace {

using kestrin::testing::expect_golden;
using kestrin::testing::gauge_dir;

RenderSettings quiet_settings(bool background = true) {
  RenderSettings s;
  s.panel_background = background;
  s.report = [](const std::string& line) { ADD_FAILURE() << "reported: " << line; };
  return s;
}

// The bounds of the pixels that differ from the panel behind the gauges.
Rect drawn_area(const Image& with, const Image& without, const Rect& within) {
  Rect r{1 << 20, 1 << 20, -1, -1};
  for (int y = within.y0; y < within.y1; ++y)
    for (int x = within.x0; x < within.x1; ++x)
      if (with.at(x, y) != without.at(x, y))
        r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x + 1), std::max(r.y1, y + 1)};
  return r;
}

TEST(PanelRender, GaugesSitWhereTheLayoutPutsThemAndAreScaledToItsSize) {
  Sim sim;
  Panel panel(sim, gauge_dir());
  panel.add_layout(parse_panel_cfg("[Window00]\nsize_mm=120,100\n"
                                   "gauge00=beacon_light_switch!KESTRIN, 10, 20\n"
                                   "gauge01=wing_light_switch!KESTRIN, 50, 10, 34, 84\n",
                                   "test.cfg"));
  panel.update();
  PanelRenderer renderer(quiet_settings(false));
  renderer.draw(panel, 0);
  const Image& image = renderer.image();
  ASSERT_EQ(image.width(), 120);
  ASSERT_EQ(image.height(), 100);
  const Image nothing(120, 100);
  // The lever of a 17 x 42 switch, drawn at its own size and at twice its size.
  const Rect own = drawn_area(image, nothing, {0, 0, 45, 100});
  const Rect twice = drawn_area(image, nothing, {45, 0, 120, 100});
  EXPECT_GE(own.x0, 10);
  EXPECT_LE(own.x1, 27);
  EXPECT_GE(own.y0, 20);
  EXPECT_LE(own.y1, 62);
  EXPECT_GE(twice.x0, 50);
  EXPECT_LE(twice.x1, 84);
  EXPECT_NEAR(twice.width(), 2 * own.width(), 2);
  EXPECT_NEAR(twice.height(), 2 * own.height(), 2);
}

TEST(PanelRender, TheBuiltInPanelShowsTheGaugesThatAreBuiltAndLeavesOutTheRest) {
  // A gauges folder holding two of the modules.
  const auto dir = scratch_path("two_modules");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* m : {"beacon_light_switch", "taxi_light_switch"}) {
    std::filesystem::copy(gauge_dir() / (std::string(m) + ".so"), dir / (std::string(m) + ".so"));
    std::filesystem::copy(gauge_dir() / m, dir / m, std::filesystem::copy_options::recursive);
  }
  Sim sim;
  Panel few(sim, dir);
  few.add_layout(parse_panel_cfg(default_panel_cfg(), "built-in"), true);
  EXPECT_EQ(few.gauges().size(), 2u);
  few.update();
  PanelRenderer renderer(quiet_settings());
  EXPECT_EQ(renderer.draw(few, 0).drawn, 2);
  std::filesystem::remove_all(dir);

  Sim sim_all;
  Panel all(sim_all, gauge_dir());
  all.add_layout(parse_panel_cfg(default_panel_cfg(), "built-in"), true);
  all.update();
  PanelRenderer all_renderer(quiet_settings());
  EXPECT_EQ(all_renderer.draw(all, 0).drawn, static_cast<int>(kestrin::testing::modules_on_built_in_panel()));
}

TEST(PanelRender, AnUnchangedGaugeIsNotDrawnAgainAndAChangedOneIsRedrawnAsAFullDrawWould) {
  Sim sim;
  Panel panel(sim, gauge_dir());
  panel.add_gauges_in_a_row({"beacon_light_switch", "taxi_light_switch", "nav_light_switch"});
  panel.update();
  PanelRenderer renderer(quiet_settings());
  EXPECT_EQ(renderer.draw(panel, 0).drawn, 3);
  const Image first = renderer.image();

  panel.update();
  const DrawStats again = renderer.draw(panel, 0);
  EXPECT_EQ(again.drawn, 0);
  EXPECT_EQ(again.unchanged, 3);

  sim.set_token(369, 1); // the taxi lights: its lever goes up
  panel.update();
  const DrawStats changed = renderer.draw(panel, 0);
  EXPECT_EQ(changed.drawn, 1);
  EXPECT_EQ(changed.unchanged, 2);
  PanelRenderer fresh(quiet_settings());
  fresh.draw(panel, 0);
  ASSERT_EQ(fresh.image().width(), renderer.image().width());
  for (int y = 0; y < fresh.image().height(); ++y)
    for (int x = 0; x < fresh.image().width(); ++x)
      ASSERT_EQ(renderer.image().at(x, y), fresh.image().at(x, y)) << x << "," << y;
  bool moved = false;
  for (int y = 0; y < first.height(); ++y)
    for (int x = 0; x < first.width(); ++x) moved = moved || first.at(x, y) != renderer.image().at(x, y);
  EXPECT_TRUE(moved);
}

// An 8 x 6 gauge: a root picture with holes the sheet shows through, and an icon of two pictures over it.
void add_root_with_holes_and_icon(SyntheticGauge& g) {
  g.add_static_image(256, {0, 0});
  g.add_icon(4352, {2, 1});
  g.add_bitmap(256, {"bbbbbbbb", "bb..bbbb", "b......b", "bbbb..bb", "........", "bbbbbbbb"}, {{'b', kBlue}});
  g.add_bitmap(4352, {"rr.r", "r..r", "rrrr"}, {{'r', RgbPixel{200, 30, 30}}});
  g.add_bitmap(4353, {"g..g", "gggg", ".gg."}, {{'g', RgbPixel{30, 200, 30}}});
}

// A draw puts the sheet back only where no root picture is copied over it
// (a full draw over the window, a gauge drawn again alone within its
// rectangle); whatever the gauges showed before, it must end as a first draw would.
TEST(PanelRender, ADrawAfterAChangeIsAFirstDrawOfTheSameState) {
  struct Case {
    const char* what;
    std::function<void(SyntheticGauge& under, SyntheticGauge& over)> change;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](SyntheticGauge&, SyntheticGauge&) {}},
      {"the lower gauge's root hidden", [](SyntheticGauge& under, SyntheticGauge&) { under.set_hidden(1, true); }},
      {"the upper gauge's root hidden", [](SyntheticGauge&, SyntheticGauge& over) { over.set_hidden(1, true); }},
      {"both roots hidden", [](SyntheticGauge& under, SyntheticGauge& over) {
         under.set_hidden(1, true);
         over.set_hidden(1, true);
       }},
      {"the upper gauge's icon shows nothing", [](SyntheticGauge&, SyntheticGauge& over) { over.set_values(2, 5); }},
      {"the lower gauge's picture slides behind its window", [](SyntheticGauge& under, SyntheticGauge&) {
         under.set_values(3, 0, 2);
       }},
      {"the lower gauge's moving image hidden", [](SyntheticGauge& under, SyntheticGauge&) { under.set_hidden(3, true); }},
  };
  for (const int way : {0, 1, 2, 3}) // a full draw or the changed gauges drawn alone, on the sheet or on nothing
    for (const Case& c : cases) {
      const bool full = way < 2, background = way % 2 == 0;
      // Two gauges that overlap, each root with holes the sheet shows through.
      SyntheticGauge under(8, 6), over(8, 6);
      for (SyntheticGauge* g : {&under, &over}) {
        add_root_with_holes_and_icon(*g);
        // A picture that slides behind a window with a frame drawn over it.
        g->add_moving_image(4354, {1, 2}, 0, 0, 0, 2);
        g->add_bitmap(4354, {"yyyyy", "yy.yy", "y...y", "yyyyy", "yy.yy"}, {{'y', RgbPixel{220, 220, 40}}});
        g->add_bitmap(4355, {"ffff.", "fwwf.", ".ww.f"}, {{'f', RgbPixel{90, 90, 200}}});
        g->set_values(2, 1);
        g->set_values(3, 0, 0);
      }
      const std::vector<PlacedGauge> placed = {{&under, under.view(), "under", Rect::sized(3, 2, 8, 6)},
                                               {&over, over.view(), "over", Rect::sized(7, 4, 8, 6)}};
      PanelRenderer renderer(quiet_settings(background));
      renderer.draw(20, 12, placed);
      c.change(under, over);
      const std::vector<PlacedGauge> changed = {{&under, under.view(), "under", Rect::sized(3, 2, 8, 6)},
                                                {&over, over.view(), "over", Rect::sized(7, 4, 8, 6)}};
      for (int round = 0; round < (full ? 2 : 1); ++round) { // the second after a full draw of the changed state
        if (full) renderer.invalidate();
        renderer.draw(20, 12, changed);
      }
      PanelRenderer fresh(quiet_settings(background));
      fresh.draw(20, 12, changed);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
          ASSERT_EQ(renderer.image().at(x, y), fresh.image().at(x, y))
              << c.what << (background ? ", on the sheet" : ", on nothing") << (full ? ", full draw" : ", drawn alone")
              << ": pixel " << x << "," << y;
    }
}

// A live panel draws for hours between full draws: what it remembers of
// them stays bounded, and the full draw after them is still a first draw.
TEST(PanelRender, HoursOfChangesKeepABoundedListAndEndAsAFirstDraw) {
  SyntheticGauge under(8, 6), over(8, 6);
  for (SyntheticGauge* g : {&under, &over}) add_root_with_holes_and_icon(*g);
  auto placed = [&] {
    return std::vector<PlacedGauge>{{&under, under.view(), "under", Rect::sized(3, 2, 8, 6)},
                                    {&over, over.view(), "over", Rect::sized(7, 4, 8, 6)}};
  };
  PanelRenderer renderer(quiet_settings());
  renderer.draw(20, 12, placed());
  std::size_t most = 0;
  for (int update = 0; update < 20000; ++update) { // 18 updates a second for 18 minutes
    (update % 2 ? under : over).set_values(2, update % 4 < 2 ? 0 : 1);
    renderer.draw(20, 12, placed());
    most = std::max(most, renderer.touched_places());
  }
  EXPECT_LT(most, 4200u) << "the places the draws touched pile up";
  renderer.invalidate();
  renderer.draw(20, 12, placed());
  PanelRenderer fresh(quiet_settings());
  fresh.draw(20, 12, placed());
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(renderer.image().at(x, y), fresh.image().at(x, y)) << "pixel " << x << "," << y;
}

TEST(PanelRender, HiddenBitsAndTextsCountAsChanges) {
  SyntheticGauge gauge(20, 20);
  gauge.add_static_image(256, {0, 0});
  gauge.add_string({0, 0}, 20, 22, 0xFFFFFF);
  gauge.add_filled_bitmap(256, 20, 20, kBlue);
  gauge.set_text(2, "1");
  const PlacedGauge placed{&gauge, gauge.view(), "synthetic", Rect::sized(0, 0, 20, 20)};
  PanelRenderer renderer(quiet_settings());
  EXPECT_EQ(renderer.draw(20, 20, {&placed, 1}).drawn, 1);
  EXPECT_EQ(renderer.draw(20, 20, {&placed, 1}).drawn, 0);
  gauge.set_text(2, "2");
  EXPECT_EQ(renderer.draw(20, 20, {&placed, 1}).drawn, 1);
  gauge.set_hidden(2, true);
  EXPECT_EQ(renderer.draw(20, 20, {&placed, 1}).drawn, 1);
  gauge.set_values(2, std::nan(""));
  EXPECT_EQ(renderer.draw(20, 20, {&placed, 1}).drawn, 1);
  EXPECT_EQ(renderer.draw(20, 20, {&placed, 1}).drawn, 0) << "a NaN that stays a NaN is no change";
}

TEST(PanelRender, OutlinesShowElementBoundsAndMouseRectangles) {
  Sim sim;
  Panel panel(sim, gauge_dir());
  panel.add_gauges_in_a_row({"beacon_light_switch"});
  panel.update();
  PanelRenderer plain(quiet_settings(false));
  plain.draw(panel, 0);
  RenderSettings mouse = quiet_settings(false);
  mouse.outline_mouse = true;
  PanelRenderer with_mouse(mouse);
  with_mouse.draw(panel, 0);
  // The beacon switch's one child rectangle: 0, 1, 16 x 38, outlined in yellow (its label at the top).
  EXPECT_EQ(with_mouse.image().at(0, 25), pixel(255, 214, 0));
  EXPECT_EQ(with_mouse.image().at(15, 25), pixel(255, 214, 0));
  EXPECT_EQ(with_mouse.image().at(8, 38), pixel(255, 214, 0));
  EXPECT_EQ(plain.image().at(0, 25), Pixel{0});

  RenderSettings elements = quiet_settings(false);
  elements.outline_elements = true;
  PanelRenderer with_elements(elements);
  with_elements.draw(panel, 0);
  // Both elements span the whole 17 x 42 gauge: their frames lie on its edge.
  EXPECT_NE(with_elements.image().at(16, 20), plain.image().at(16, 20));
  EXPECT_NE(with_elements.image().at(8, 41), plain.image().at(8, 41));
}

using kestrin::testing::CommandResult;

CommandResult run(const std::string& args) { return kestrin::testing::run_workbench(args); }

TEST(RenderCommand, DrawsTheBuiltInPanelWithNoOtherArgument) {
  const auto out = scratch_path("render_command");
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  const std::string gauges = " --gauges " + gauge_dir().string();
  const CommandResult r = run("render" + gauges + " -o " + (out / "panel.png").string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "") << "nothing to complain about";
  const auto image = read_png(out / "panel.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 900);
  EXPECT_EQ(image->height(), 540);
  // The built-in panel is the workbench's own: its sheet lies under the gauges, corners included.
  EXPECT_EQ(image->row(2)[2] >> 24, 255u) << "the built-in panel lost its sheet";
  EXPECT_EQ(image->row(537)[897] >> 24, 255u) << "the built-in panel lost its sheet";

  // A state given on the command line changes the picture; --no-cruise starts from zeros.
  ASSERT_EQ(run("render" + gauges + " --set beacon_lights=1 -o " + (out / "beacon.png").string()).status, 0);
  ASSERT_EQ(run("render" + gauges + " --no-cruise -o " + (out / "zeros.png").string()).status, 0);
  auto bytes = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_NE(bytes(out / "beacon.png"), bytes(out / "panel.png"));
  EXPECT_NE(bytes(out / "zeros.png"), bytes(out / "panel.png"));
  std::filesystem::remove_all(out);
}

TEST(RenderCommand, ARenderStepOfAScenarioWritesItsPicture) {
  const auto dir = scratch_path("render_step");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    std::ofstream scenario(dir / "s.json");
    scenario << R"({"gauges": ["beacon_light_switch"], "script": [{"update": 1}, {"render": "down.png"},)"
             << R"( {"click": {"gauge": "beacon_light_switch", "x": 5, "y": 10}}, {"update": 2}, {"render": "up.png"}]})";
  }
  const CommandResult r = run("trace --gauges " + gauge_dir().string() + " --scenario " + (dir / "s.json").string() +
                              " -o " + (dir / "trace.jsonl").string());
  ASSERT_EQ(r.status, 0) << r.output;
  const auto down = read_png(dir / "down.png"), up = read_png(dir / "up.png");
  ASSERT_TRUE(down && up);
  EXPECT_EQ(down->width(), 17);
  // The lever's bright knob: at the bottom before the click, at the top after it.
  auto knob_row = [](const Image& image) {
    return centroid(image, [](Pixel p) { return red(p) > 200 && green(p) > 200 ? 1.0 : 0.0; }).y;
  };
  EXPECT_GT(knob_row(*down), knob_row(*up) + 5);
  std::filesystem::remove_all(dir);
}

TEST(RenderCommand, BadDrawingOptionsGetOneClearLine) {
  struct Case {
    std::string args;
    const char* message;
  };
  const std::string gauges = " --gauges " + gauge_dir().string();
  const Case cases[] = {
      {"render" + gauges + " --outline frames", "--outline: takes elements, mouse or elements,mouse, not 'frames'"},
      {"render" + gauges + " --window 3 -o /tmp/kestrin_never.png", "the panel has no window '3'; its windows: Window00"},
      {"render" + gauges + " -o /nonexistent/dir/panel.png", "cannot write /nonexistent/dir/panel.png"},
      // A font asked for and not there is an error, not a panel without text.
      {"render" + gauges + " --font /nonexistent.ttf -o /tmp/kestrin_never.png", "cannot read font /nonexistent.ttf"},
  };
  for (const Case& c : cases) {
    const CommandResult r = run(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  // A window too large to draw is refused, not attempted: a size beyond the
  // panel when the file is read, a window its gauges stretch too far when drawn.
  const auto huge = scratch_path("huge_window.cfg");
  std::ofstream(huge) << "[Window00]\nsize_mm=200000,100\ngauge00=beacon_light_switch!KESTRIN, 0, 0\n";
  const CommandResult too_large = run("render" + gauges + " --panel " + huge.string() + " -o " + scratch_path("never.png").string());
  EXPECT_NE(too_large.status, 0);
  EXPECT_NE(too_large.output.find(huge.string() + ":2: size_mm width 200000 is outside the panel (1 to 16384)"),
            std::string::npos)
      << too_large.output;
  std::ofstream(huge) << "[Window00]\ngauge00=beacon_light_switch!KESTRIN, 16380, 0, 100\n";
  const CommandResult too_far = run("render" + gauges + " --panel " + huge.string() + " -o " + scratch_path("never.png").string());
  EXPECT_NE(too_far.status, 0);
  EXPECT_NE(too_far.output.find("the window is 16480 x 247 pixels; at most 16384 each way can be drawn"), std::string::npos)
      << too_far.output;
  std::filesystem::remove(huge);
}

TEST(Golden, EveryElementKindInOneGauge) {
  // A small instrument: a dial with a needle, a tape behind a window, a turned
  // card behind a round window, a slider, an icon and a readout.
  SyntheticGauge g(96, 64);
  g.add_static_image(256, {0, 0});
  g.add_needle(300, {24, 24}, {0, 1}, {NONLINEARITY{{24, 6}, 0, 0}, NONLINEARITY{{42, 24}, 50, 0}, NONLINEARITY{{24, 42}, 100, 0}});
  g.add_moving_image(310, {52, 6}, 0, 0, 9.9, 0);
  g.add_sprite(320, {48, 32}, {16, 16}, 0, 0, 1.0, 0.75f, 0.75f);
  g.add_slider(330, {4, 52}, 0.5, 0);
  g.add_icon(340, {84, 6});
  g.add_string({4, 44}, 60, 22, 0x00FFFF);

  std::vector<RgbPixel> face(96 * 64, {40, 44, 48});
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x)
      if (std::hypot(x + 0.5 - 24.5, y + 0.5 - 24.5) > 20) face[static_cast<std::size_t>(y) * 96 + x] = {0, 0, 0};
  g.add_bitmap(256, dib_of(96, 64, face));
  g.add_bitmap(300, {"..........ww", "wwwwwwwwwwwr", "..........ww"}, {{'w', kWhite}, {'r', kRed}});
  std::vector<RgbPixel> tape;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 10; ++x) tape.push_back(y % 10 == 0 ? kWhite : RgbPixel{20, 20, 90});
  g.add_bitmap(310, dib_of(10, 60, tape));
  g.add_bitmap(311, std::vector<std::string>(20, "wwwwwwwwwW"), {{'W', {200, 200, 0}}});
  std::vector<RgbPixel> card;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) card.push_back(y < 16 ? RgbPixel{47, 172, 200} : RgbPixel{114, 84, 30});
  g.add_bitmap(320, dib_of(32, 32, card));
  std::vector<RgbPixel> window;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      window.push_back(std::hypot(x + 0.5 - 16, y + 0.5 - 16) < 11 ? RgbPixel{1, 1, 1}
                       : std::hypot(x + 0.5 - 16, y + 0.5 - 16) < 13 ? RgbPixel{230, 230, 230}
                                                                     : RgbPixel{0, 0, 0});
  g.add_bitmap(321, dib_of(32, 32, window));
  g.add_bitmap(330, {".gg.", "gggg", ".gg."}, {{'g', kGreen}});
  g.add_filled_bitmap(340, 8, 8, {90, 90, 90});
  g.add_filled_bitmap(341, 8, 8, {255, 160, 0});

  g.set_values(2, 30);            // needle
  g.set_values(3, 0, 6.0);        // tape
  g.set_values(4, 0, 0, 20);      // card turned 20 degrees
  g.set_values(5, 20, 0);         // slider 10 pixels right
  g.set_values(6, 1);             // icon lit
  g.set_text(7, "HDG 245");
  const PlacedGauge placed{&g, g.view(), "synthetic", Rect::sized(0, 0, 96, 64)};
  PanelRenderer renderer(quiet_settings(false));
  renderer.draw(96, 64, {&placed, 1});
  expect_golden("every_element_kind", renderer.image());
}

} // namespace
} // namespace kestrin::render::testing
