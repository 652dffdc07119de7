// Transparency: a pure black pixel never covers what lies beneath it, in any
// element kind; near-black (1,1,1) outside a mask is an opaque colour; turned
// and scaled pictures fade into what lies beneath without a dark fringe; and
// the vector path of the bilinear compositor gives the bytes the plain one does.
#include <cstdio>
#include <random>

#include "drawing_fixture.h"
#include "render/compositor.h"

namespace kestrin::render::testing {
namespace {

// A 5 x 5 picture, black but for a red centre pixel.
void add_dotted(SyntheticGauge& gauge, int id) {
  gauge.add_bitmap(id, {".....", ".....", "..r..", ".....", "....."}, {{'r', kRed}});
}

TEST(Transparency, ABlackPixelNeverCoversWhatIsBeneath) {
  using Add = void (*)(SyntheticGauge&);
  struct Case {
    const char* kind;
    Add add;
  };
  const Case cases[] = {
      {"static image", [](SyntheticGauge& g) { g.add_static_image(300, {2, 2}); }},
      {"icon", [](SyntheticGauge& g) { g.add_icon(300, {2, 2}); }},
      {"slider", [](SyntheticGauge& g) { g.add_slider(300, {2, 2}, 0, 0); }},
      {"needle", [](SyntheticGauge& g) { g.add_needle(300, {4, 4}, {2, 2}, {NONLINEARITY{{9, 4}, 0, 0}}); }},
      {"moving image",
       [](SyntheticGauge& g) {
         g.add_moving_image(300, {2, 2}, 0, 0, 0, 0);
         g.add_bitmap(301, std::vector<std::string>(5, "wwwww"));
       }},
      {"sprite",
       [](SyntheticGauge& g) {
         g.add_sprite(300, {2, 2}, {2, 2}, 0, 0, 1.0);
         g.add_bitmap(301, std::vector<std::string>(5, "wwwww"));
       }},
  };
  for (const Case& c : cases) {
    SyntheticGauge gauge(9, 9);
    gauge.add_static_image(256, {0, 0});
    gauge.add_filled_bitmap(256, 9, 9, kGreen);
    c.add(gauge);
    add_dotted(gauge, 300);
    gauge.set_values(2, 0, 0, 0);
    Drawing d;
    const Image image = d.draw(gauge);
    // Only green and the red dot, or (where the sprite's dot falls between pixels) the two mixed:
    // a black pixel drawn anywhere would darken the sum of red and green.
    double red_mass = 0;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) {
        const Pixel p = image.at(x, y);
        EXPECT_EQ(blue(p), 0u) << c.kind;
        EXPECT_NEAR(static_cast<int>(red(p) + green(p)), 255, 2) << c.kind << " at " << x << "," << y << ": " << colour_text(p);
        red_mass += red(p) / 255.0;
      }
    EXPECT_NEAR(red_mass, 1.0, 0.02) << c.kind << ": the dot, once";
  }
}

TEST(Transparency, NearBlackOutsideAMaskIsAColour) {
  SyntheticGauge gauge(2, 1);
  gauge.add_static_image(256, {0, 0});
  gauge.add_static_image(300, {0, 0});
  gauge.add_filled_bitmap(256, 2, 1, kGreen);
  gauge.add_bitmap(300, {"n."}, {{'n', kNearBlack}});
  Drawing d;
  const Image image = d.draw(gauge);
  EXPECT_EQ(image.at(0, 0), pixel(1, 1, 1));
  EXPECT_EQ(image.at(1, 0), opaque(kGreen));
}

TEST(Transparency, TurnedAndScaledEdgesDoNotBleedBlack) {
  // A white square turned and shrunk over white: every pixel stays white.
  // Blending straight colours would darken the edges towards the black around the square.
  struct Case {
    double angle;
    float scale;
  };
  const Case cases[] = {{45, 1.0f}, {30, 0.65f}, {0, 0.65f}, {12.5, 1.0f}};
  for (const Case& c : cases) {
    SyntheticGauge gauge(40, 40);
    gauge.add_static_image(256, {0, 0});
    gauge.add_sprite(300, {0, 0}, {20, 20}, 0, 0, 1.0, c.scale, c.scale);
    gauge.add_filled_bitmap(256, 40, 40, kWhite);
    gauge.add_filled_bitmap(300, 20, 20, kWhite);
    gauge.add_bitmap(301, std::vector<std::string>(40, std::string(40, 'w')));
    gauge.set_values(2, 0, 0, c.angle);
    Drawing d;
    const Image image = d.draw(gauge);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        ASSERT_EQ(image.at(x, y), opaque(kWhite))
            << "angle " << c.angle << ", scale " << c.scale << " at " << x << "," << y << ": " << colour_text(image.at(x, y));
  }
}

TEST(Transparency, ATurnedEdgeIsPartlyCoveredNotDarkened) {
  // Over transparency the edge pixels keep the picture's colour at partial alpha.
  SyntheticGauge gauge(40, 40);
  gauge.add_sprite(300, {0, 0}, {20, 20}, 0, 0, 1.0);
  gauge.add_filled_bitmap(300, 20, 20, {200, 100, 50});
  gauge.add_bitmap(301, std::vector<std::string>(40, std::string(40, 'w')));
  gauge.set_values(1, 0, 0, 33);
  Drawing d;
  const std::vector<std::uint8_t> rgba = straight_rgba(d.draw(gauge));
  int partial = 0;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    // Below a quarter covered, eight bits of premultiplied colour no longer say the colour closely.
    if (rgba[i + 3] < 64 || rgba[i + 3] == 255) continue;
    ++partial;
    EXPECT_NEAR(rgba[i], 200, 6) << "alpha " << int(rgba[i + 3]);
    EXPECT_NEAR(rgba[i + 1], 100, 6) << "alpha " << int(rgba[i + 3]);
  }
  EXPECT_GT(partial, 40) << "a turned square has soft edges";
}

TEST(Compositor, SamplesOnTexelCentresAreTheirTexels) {
  // Upright and at each right angle, forwards and back: the texel walk gives the bytes of the bilinear row.
  std::mt19937 random(11);
  Image picture(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const unsigned a = random() % 3 == 0 ? 0 : (random() % 2 ? 255 : random() % 256);
      picture.set(x, y, a == 0 ? 0 : pixel(random() % (a + 1), random() % (a + 1), random() % (a + 1), a));
    }
  const struct {
    int x, y, dx, dy;
  } rows[] = {{0, 3, 1, 0}, {19, 5, -1, 0}, {7, 0, 0, 1}, {2, 19, 0, -1}, {0, 0, 1, 1}, {-1, 4, 1, 0}};
  for (const auto& r : rows) {
    std::vector<Pixel> under(20);
    for (Pixel& p : under) p = random() % 4 == 0 ? 0 : pixel(random() % 256, random() % 256, random() % 256, 255);
    std::vector<Pixel> plain = under, walked = under;
    const int n = r.x < 0 ? 21 : 20;
    plain.resize(static_cast<std::size_t>(n)), walked.resize(static_cast<std::size_t>(n));
    bilinear_row_scalar(plain.data(), n, picture, r.x * 65536, r.y * 65536, r.dx * 65536, r.dy * 65536);
    texel_row(walked.data(), n, picture, r.x * 65536, r.y * 65536, r.dx * 65536, r.dy * 65536);
    EXPECT_EQ(plain, walked) << "from " << r.x << "," << r.y << " by " << r.dx << "," << r.dy;
    EXPECT_NE(walked, under);
  }
}

#if defined(__SSE2__)
TEST(Compositor, TheVectorPathsGiveTheBytesOfThePlainOne) {
  std::mt19937 random(7);
  Image picture(37, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      const unsigned a = random() % 3 == 0 ? 0 : (random() % 2 ? 255 : random() % 256);
      picture.set(x, y, a == 0 ? 0 : pixel(random() % (a + 1), random() % (a + 1), random() % (a + 1), a));
    }
  // Its left part in flat blocks of 4 x 4, as most of a gauge's picture is: opaque, transparent or partly covered.
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 16; ++x) picture.set(x, y, picture.at(x / 4 * 4 + 17, y / 4 * 4));
  struct Path {
    const char* name;
    void (*row)(Pixel*, int, const Image&, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
  };
  std::vector<Path> vector_paths = {{"sse2", bilinear_row_sse2}};
  if (processor_has_avx2()) vector_paths.push_back({"avx2", bilinear_row_avx2});
  else std::printf("this processor has no AVX2: only the SSE2 path is compared\n");
  // Rows from the middle of the picture in any direction, and rows from its
  // transparent border in, each within the picture and its border throughout.
  int changed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const bool from_border = trial % 2 == 1;
    const int n = 1 + static_cast<int>(random() % (from_border ? 30 : 17));
    std::int32_t u, v, du, dv;
    if (from_border) {
      u = -65536 + static_cast<std::int32_t>(random() % 65536);
      v = -65536 + static_cast<std::int32_t>(random() % 65536);
      du = static_cast<std::int32_t>(random() % 65536);       // up to a texel a step: 30 steps reach x 29
      dv = static_cast<std::int32_t>(random() % 45000);       // up to 0.69: 30 steps reach y 20
    } else {
      u = 18 * 65536 + static_cast<std::int32_t>(random() % 65536);
      v = 11 * 65536 + static_cast<std::int32_t>(random() % 65536);
      du = static_cast<std::int32_t>(random() % 65536) - 32768; // half a texel either way: 17 steps stay inside
      dv = static_cast<std::int32_t>(random() % 32768) - 16384;
    }
    std::vector<Pixel> under(static_cast<std::size_t>(n));
    for (Pixel& p : under) p = random() % 4 == 0 ? 0 : pixel(random() % 256, random() % 256, random() % 256, 255);
    std::vector<Pixel> plain = under;
    bilinear_row_scalar(plain.data(), n, picture, u, v, du, dv);
    for (const auto& path : vector_paths) {
      std::vector<Pixel> vector = under;
      path.row(vector.data(), n, picture, u, v, du, dv);
      ASSERT_EQ(plain, vector) << path.name << ", trial " << trial;
    }
    changed += plain != under;
  }
  EXPECT_GT(changed, 300) << "the rows drew something";
}
#endif

} // namespace
} // namespace kestrin::render::testing
