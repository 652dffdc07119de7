/*
 * Builds the gauge lists that the benchmarks draw, mixing gauges of the real panel with synthetic
 * ones painted in code. The constructor sets the simulator's tokens, updates the panel once, then
 * walks window 0 of the layout and puts a synthetic gauge wherever no built one has the matching
 * id. The scene of the display alone is copied out of the finished panel scene, so it has to be
 * filled last. The scenes point at gauges owned by the same object and must not be drawn after it
 * is gone.
 */
#include "bench_scenes.h"

#include <cmath>
#include <map>

#include "script/cruise_state.h"
#include "script/scenario.h"

namespace kestrin::bench {

namespace {

using kestrin::RgbPixel;
using render::SyntheticGauge;

// kWindow is one step above black in each channel: the two look alike, yet a mask can tell its
// opening from the black around it.
constexpr RgbPixel kBlack{0, 0, 0}, kWindow{1, 1, 1}, kWhite{255, 255, 255};

std::vector<RgbPixel> filled(int w, int h, RgbPixel c) { return std::vector<RgbPixel>(static_cast<std::size_t>(w) * h, c); }

template <class Inside>
std::vector<RgbPixel> painted(int w, int h, Inside colour_at) {
  // Pixels are pushed row by row from the top, so pixel (x, y) ends up at index y * w + x.
  std::vector<RgbPixel> p;
  p.reserve(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(colour_at(x, y));
  return p;
}

// A mask: the window where inside holds, a white rim of two pixels around it, black elsewhere.
template <class Inside>
std::vector<RgbPixel> window_mask(int w, int h, Inside inside) {
  // The rim test calls inside up to two pixels beyond the picture, so a predicate must accept
  // negative and too large coordinates. A window over columns 63 to 243 gets its rim in columns
  // 61, 62, 244 and 245; one that reaches the picture's edge has no rim on that side.
  return painted(w, h, [&](int x, int y) {
    if (inside(x, y)) return kWindow;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (inside(x + dx, y + dy)) return kWhite;
    return kBlack;
  });
}

// A compass picture: a grey disc with ticks, or a pointer on black.
std::vector<RgbPixel> compass_texture(bool disc) {
  return painted(180, 180, [disc](int x, int y) {
    const double dx = x + 0.5 - 90, dy = y + 0.5 - 90, r = std::hypot(dx, dy);
    if (disc) {
      if (r > 90) return kBlack;
      // atan2 gives -180 to 180; adding 360 keeps fmod from going negative. The ticks are then 1.2
      // degrees wide, one every 10 degrees, in the outer ten pixels of the disc.
      const double a = std::atan2(dy, dx) * 180 / 3.14159265358979;
      return r > 80 && std::fmod(a + 360, 10) < 1.2 ? kWhite : RgbPixel{16, 16, 16};
    }
    // The half-pixel centre makes the pointer four columns wide, 88 to 91.
    return std::abs(dx) < 2 && y > 30 && y < 150 ? kWhite : kBlack;
  });
}

NONLINEARITY row(int x, int y, double value) { return NONLINEARITY{{x, y}, value, 0}; }

} // namespace

std::unique_ptr<SyntheticGauge> synthetic_pfd() {
  auto g = std::make_unique<SyntheticGauge>(331, 396, "pfd stand-in");
  g->add_static_image(256, {0, 0});
  g->add_bitmap(256, render::dib_of(331, 396, painted(331, 396, [](int x, int y) {
                  return (x > 250 && x < 262 && y % 43 == 0) ? kWhite : kBlack;
                })));
  // The attitude sphere: 300 x 300 at 0.65 behind a 252 x 237 mask with a square window.
  g->add_sprite(12288, {0, 0}, {153, 137}, 0, 2.675, -1.0, 0.65f, 0.65f);
  // The order of the tests matters: the horizon line at row 150 wins over the ladder marks, and
  // those over the two halves. The marks are 17 columns wide, 142 to 158, on every sixteenth row.
  g->add_bitmap(12288, render::dib_of(300, 300, painted(300, 300, [](int x, int y) {
                  if (y == 150) return kWhite;
                  if (std::abs(x - 150) < 9 && y % 16 == 0) return kWhite;
                  return y < 150 ? RgbPixel{47, 172, 200} : RgbPixel{114, 84, 30};
                })));
  g->add_bitmap(12289, render::dib_of(252, 237, window_mask(252, 237, [](int x, int y) {
                  return x >= 63 && x <= 243 && y >= 47 && y <= 227;
                })));
  // Five compass sprites, 180 x 180 behind 248 x 397 masks with a round-topped window.
  auto pointer_window = [](int x, int y) {
    // Straight sides below row 328, a half circle of radius 93 around (154, 328) above it. At x =
    // 154 row 235 is exactly 93 away and so outside; the opening starts at row 236.
    return x >= 61 && x <= 247 && y >= 235 && y <= 396 && (y >= 328 || std::hypot(x - 154.0, y - 328.0) < 93);
  };
  const int compass_ids[] = {4608, 5888, 6144, 10240, 13312};
  for (int i = 0; i < 5; ++i) {
    const int id = compass_ids[i];
    g->add_sprite(id, {0, 0}, {153, 345}, 0, 0, i == 0 ? 1.0 : -1.0);
    g->add_bitmap(id, render::dib_of(180, 180, compass_texture(i == 0)));
    // A sprite's mask has the id after its texture's; the Cairo drawing looks it up as resource_id
    // + 1, so the two ids must stay neighbours.
    g->add_bitmap(id + 1, render::dib_of(248, 397, window_mask(248, 397, pointer_window)));
  }
  // Two long tapes and two drums.
  g->add_moving_image(12800, {7, 47}, 0, 0, 345, 0);
  // The travel of a tape is its picture less its mask: 1012 - 181 leaves 831 rows to scroll
  // through.
  g->add_bitmap(12800, render::dib_of(39, 1012, painted(39, 1012, [](int, int y) {
                  return y % 25 == 0 ? kWhite : RgbPixel{40, 40, 40};
                })));
  g->add_bitmap(12801, render::dib_of(44, 181, filled(44, 181, kWindow)));
  g->add_moving_image(5632, {267, 47}, 0, 0, 999, 0);
  g->add_bitmap(5632, render::dib_of(34, 435, painted(34, 435, [](int, int y) {
                  return y % 41 == 0 ? kWhite : RgbPixel{2, 2, 2};
                })));
  g->add_bitmap(5633, render::dib_of(34, 180, filled(34, 180, kWindow)));
  for (const int x : {244, 256}) {
    const int id = x == 244 ? 8192 : 8704;
    g->add_moving_image(id, {x, 116}, 0, 0, 9.9, 0);
    g->add_bitmap(id, render::dib_of(12, 265, painted(12, 265, [](int, int y) { return y % 22 < 18 ? kWhite : kBlack; })));
    g->add_bitmap(id + 1, render::dib_of(12, 43, filled(12, 43, kWindow)));
  }
  // The roll pointer, the vertical speed needle and the glide-slope diamond.
  g->add_needle(5120, {153, 137}, {1, 10}, {row(87, 100, 60), row(154, 62, 0), row(222, 99, -60)});
  g->add_bitmap(5120, render::dib_of(74, 16, painted(74, 16, [](int x, int y) { return x > 60 && y > 5 ? kWhite : kBlack; })));
  g->add_needle(9728, {311, 331}, {1, 6}, {row(315, 378, -4000), row(269, 331, 0), row(315, 293, 4000)});
  g->add_bitmap(9728, render::dib_of(38, 8, painted(38, 8, [](int x, int y) {
                  return x > 18 && y > 2 && y < 6 ? RgbPixel{0, 255, 0} : kBlack;
                })));
  g->add_slider(9216, {247, 124}, 0, 0.677165354330709);
  g->add_bitmap(9216, render::dib_of(14, 24, filled(14, 24, RgbPixel{255, 0, 255})));
  // Thirteen readouts.
  const struct {
    PIXPOINT at;
    int w, h;
    const char* text;
  } readouts[] = {
      {{254, 1}, 79, 26, "14000"}, {{8, 24}, 325, 24, "250"},      {{8, 24}, 325, 24, "0.62"},
      {{252, 230}, 81, 24, "29.92 in"}, {{62, 4}, 271, 22, "HDG"}, {{62, 24}, 271, 22, "NAV"},
      {{200, 4}, 133, 22, "AP"},   {{200, 24}, 133, 22, "A/THR"}, {{8, 235}, 325, 22, "CRS 95"},
      {{8, 254}, 325, 22, "24.6 NM"}, {{252, 250}, 81, 22, "HDG 100"}, {{254, 24}, 79, 24, "12000"},
      {{295, 322}, 38, 22, "1.0"},
  };
  for (const auto& r : readouts) g->add_string(r.at, r.w, r.h, 0xFFFFFF);
  int n = 0;
  // The number is the element's place in the order of the add calls, counted from 1: image 1,
  // sphere 2, compass sprites 3 to 7, tapes 8 and 9, drums 10 and 11, needles 12 and 13, slider
  // 14, readouts 15 to 27. Adding an element before the readouts shifts this 15 and the numbers of
  // the values below.
  for (const auto& r : readouts) g->set_text(15 + n++, r.text);
  // The cruise state: pitch 2, heading 90 and the bugs and pointers about it.
  g->set_values(2, 0, 2, 3);
  g->set_values(3, 0, 0, 90);
  g->set_values(4, 0, 0, 5);
  g->set_values(5, 0, 0, 5);
  g->set_values(6, 0, 0, 10);
  g->set_values(7, 0, 0, 28);
  g->set_values(8, 0, 250);
  g->set_values(9, 0, 0);
  g->set_values(10, 0, 1);
  g->set_values(11, 0, 2);
  g->set_values(12, 0);
  g->set_values(13, 1200);
  return g;
}

std::unique_ptr<SyntheticGauge> stand_in(const std::string& module, int width, int height) {
  auto g = std::make_unique<SyntheticGauge>(width, height, module + " stand-in");
  const double cx = width / 2.0, cy = height / 2.0, radius = std::min(width, height) / 2.0;
  auto in_disc = [=](int x, int y) { return std::hypot(x + 0.5 - cx, y + 0.5 - cy) < radius * 0.8; };
  g->add_static_image(256, {0, 0});
  if (module == "delayed_event") { // draws nothing on the panel
    g->add_bitmap(256, render::dib_of(width, height, filled(width, height, kBlack)));
    return g;
  }
  g->add_bitmap(256, render::dib_of(width, height, painted(width, height, [&](int x, int y) {
                  return std::hypot(x + 0.5 - cx, y + 0.5 - cy) < radius ? RgbPixel{32, 32, 32} : kBlack;
                })));
  // The width alone picks the kind: of the sizes listed in gauge_sizes, those of 170 and more get
  // the turned card, and the small lamps get an icon with a grey and a green picture.
  if (width >= 170) {
    // A round instrument: a card turned behind a round window.
    g->add_sprite(4352, {0, 0}, {width / 2, height / 2}, 0, 0, 1.0);
    g->add_bitmap(4352, render::dib_of(width, height, painted(width, height, [&](int, int y) {
                    return y < height / 2 ? RgbPixel{47, 172, 200} : RgbPixel{114, 84, 30};
                  })));
    g->add_bitmap(4353, render::dib_of(width, height, window_mask(width, height, in_disc)));
    g->set_values(2, 0, 0, 30);
  } else {
    g->add_icon(4352, {0, 0});
    g->add_bitmap(4352, render::dib_of(width, height, filled(width, height, RgbPixel{90, 90, 90})));
    g->add_bitmap(4353, render::dib_of(width, height, filled(width, height, RgbPixel{0, 220, 0})));
  }
  return g;
}

namespace {

render::PlacedGauge placed_synthetic(const SyntheticGauge& g, const std::string& module, int x, int y) {
  // The key is the gauge's own address, so the gauge must stay where it is. The constructor keeps
  // each one behind a unique_ptr, and a growing vector does not move it.
  return {&g, g.view(), module, render::Rect::sized(x, y, g.width(), g.height())};
}

// The sizes of the twenty gauges, for their stand-ins.
const std::map<std::string, std::pair<int, int>>& gauge_sizes() {
  static const std::map<std::string, std::pair<int, int>> sizes = {
      {"pfd", {331, 396}},           {"combi", {190, 190}},        {"standby_attitude", {170, 170}},
      {"standby_compass", {180, 180}}, {"stall_warning", {60, 60}}, {"engine_1_start", {26, 27}},
      {"engine_2_start", {26, 27}},  {"anti_ice_light", {26, 27}}, {"delayed_event", {64, 24}},
  };
  return sizes;
}

} // namespace

BenchScenes::BenchScenes(const std::filesystem::path& gauges_dir, const std::string& extra) {
  real_ = std::make_unique<Panel>(sim_, gauges_dir);
  const PanelLayout layout = parse_panel_cfg(default_panel_cfg(), "the built-in panel");
  real_->add_layout(layout, true);
  for (const SetStep& s : cruise_state()) sim_.set_token(s.token, s.value);
  // Takes one name=value item per turn. In "heading=93.7,bank=12.3" the first comma is at 12, so
  // the next item starts at 13; with no comma left, the end of the string closes the last item and
  // the loop. These come after the cruise state, so they override it, and before the update, so
  // the gauges see them.
  for (std::size_t at = 0; at < extra.size();) {
    const std::size_t comma = std::min(extra.find(',', at), extra.size());
    const SetStep s = parse_set(extra.substr(at, comma - at));
    sim_.set_token(s.token, s.value);
    at = comma + 1;
  }
  real_->update();

  const std::vector<render::PlacedGauge> built = decoder_.placed_gauges(*real_, 0);
  panel.name = "panel";
  panel.width = layout.windows[0].width;
  panel.height = layout.windows[0].height;
  for (const GaugePlacement& p : layout.windows[0].gauges) {
    auto found = std::find_if(built.begin(), built.end(), [&](const render::PlacedGauge& g) {
      // The cast holds only for gauges from the real panel. The key of a synthetic gauge points to
      // another type, so the search runs over built and not over panel.gauges.
      return static_cast<const GaugeInstance*>(g.key)->id == layout.windows[0].name + "/" + p.id; // ids by window
    });
    if (found != built.end()) {
      panel.gauges.push_back(*found);
      continue;
    }
    // A module without a listed size gets 17 x 42, which stand_in turns into the plain picture.
    auto size = gauge_sizes().count(p.module) ? gauge_sizes().at(p.module) : std::pair<int, int>{17, 42};
    synthetic_.push_back(p.module == "pfd" ? synthetic_pfd() : stand_in(p.module, size.first, size.second));
    panel.gauges.push_back(placed_synthetic(*synthetic_.back(), p.module, p.x, p.y));
    panel.stand_ins.push_back(p.module);
  }

  pfd.name = "pfd";
  pfd.width = 331;
  pfd.height = 396;
  for (const render::PlacedGauge& g : panel.gauges)
    if (g.module == "pfd") {
      // A copy, so that moving it to the corner at its natural size leaves the panel's own entry
      // in place.
      render::PlacedGauge alone = g;
      alone.rect = render::Rect::sized(0, 0, g.view.width, g.view.height);
      pfd.gauges.push_back(alone);
      if (std::find(panel.stand_ins.begin(), panel.stand_ins.end(), "pfd") != panel.stand_ins.end())
        pfd.stand_ins.push_back("pfd");
    }
}

// Members go in reverse order of declaration, so real_ is destroyed before the sim_ it was built
// on. Keep sim_ declared first.
BenchScenes::~BenchScenes() = default;

} // namespace kestrin::bench
