// A module's bitmaps as the renderer keeps them: keyed pictures (pure black
// transparent), masks split into window and overlay, and bitmaps that cannot
// be read (broken, or a file the resource script names missing) reported with
// the module and resource id while the rest draws.
#include <fstream>
#include <iterator>

#include "drawing_fixture.h"
#include "render/panel_renderer.h"
#include "support/module_harness.h"

namespace kestrin::render::testing {
namespace {

TEST(Bitmaps, PureBlackIsTransparentAndEveryOtherColourOpaque) {
  const Picture p = keyed_picture(dib_of(4, 1, {{0, 0, 0}, {1, 1, 1}, {0, 2, 1}, {255, 255, 255}}));
  EXPECT_EQ(p.image.at(0, 0), Pixel{0});
  EXPECT_EQ(p.image.at(1, 0), pixel(1, 1, 1));
  EXPECT_EQ(p.image.at(2, 0), pixel(0, 2, 1));
  ASSERT_EQ(p.opaque.row(0).size(), 1u);
  EXPECT_EQ(p.opaque.row(0)[0].x0, 1);
  EXPECT_EQ(p.opaque.row(0)[0].x1, 4);
}

TEST(Bitmaps, AMaskSplitsIntoItsWindowAndItsOverlay) {
  const MaskPicture m = split_mask(dib_of(5, 1, {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {255, 255, 255}, {1, 1, 1}}));
  ASSERT_EQ(m.window.row(0).size(), 2u);
  EXPECT_EQ(m.window.row(0)[0].x0, 0);
  EXPECT_EQ(m.window.row(0)[0].x1, 2);
  EXPECT_EQ(m.window.row(0)[1].x0, 4);
  EXPECT_EQ(m.overlay.image.at(3, 0), pixel(255, 255, 255));
  EXPECT_EQ(m.overlay.image.at(0, 0), Pixel{0}) << "the window is no part of the overlay";
  EXPECT_EQ(m.overlay.image.at(2, 0), Pixel{0});
}

// A copy of a switch module whose lever-up picture is broken in one way.
class BrokenBitmap : public ::testing::Test {
protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kestrin_broken_bitmap_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());

  void SetUp() override {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto from = kestrin::testing::gauge_dir();
    std::filesystem::copy(from / "beacon_light_switch.so", dir / "beacon_light_switch.so");
    std::filesystem::copy(from / "beacon_light_switch", dir / "beacon_light_switch");
    std::filesystem::copy(from / "wing_light_switch.so", dir / "wing_light_switch.so");
    std::filesystem::copy(from / "wing_light_switch", dir / "wing_light_switch");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::vector<std::uint8_t> lever_up() {
    std::ifstream in(dir / "beacon_light_switch" / "4353.bmp", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write_lever_up(const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(dir / "beacon_light_switch" / "4353.bmp", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST_F(BrokenBitmap, IsReportedWithTheModuleAndResourceIdAndNothingElseBreaks) {
  // Offsets in a bitmap file: 14 bytes of file header, then width at 18, height at 22, bit count at 28,
  // colours used at 46.
  struct Case {
    const char* what;
    void (*spoil)(std::vector<std::uint8_t>&);
    const char* reason;
  };
  const Case cases[] = {
      {"truncated", [](std::vector<std::uint8_t>& b) { b.resize(b.size() / 2); }, "truncated pixel data"},
      {"4 bits a pixel", [](std::vector<std::uint8_t>& b) { b[28] = 4; }, "unsupported bit depth 4"},
      {"width overflowing", [](std::vector<std::uint8_t>& b) { put_u32(b, 18, 0x7FFFFFFF); }, "bad bitmap size"},
      {"height overflowing", [](std::vector<std::uint8_t>& b) { put_u32(b, 22, 0x80000000); }, "bad bitmap size"},
      {"header size overflowing", [](std::vector<std::uint8_t>& b) { put_u32(b, 14, 0xFFFFFFF0); },
       "bad bitmap header size"},
      {"a palette of one colour", [](std::vector<std::uint8_t>& b) { put_u32(b, 46, 1); }, "beyond the palette"},
      // A half-built module: its resource script names a file not drawn yet.
      {"not there", nullptr, "4353.bmp: no such file"},
  };
  const std::vector<std::uint8_t> good = lever_up();
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    if (c.spoil) {
      c.spoil(bytes);
      write_lever_up(bytes);
    } else {
      std::filesystem::remove(dir / "beacon_light_switch" / "4353.bmp");
    }

    Sim sim;
    Panel panel(sim, dir);
    panel.add_gauges_in_a_row({"beacon_light_switch", "wing_light_switch"});
    sim.set_token(368, 1); // beacon lever up: the broken picture
    sim.set_token(621, 1); // wing lever up: its own, sound picture
    panel.update();
    std::vector<std::string> reports;
    RenderSettings settings;
    settings.report = [&](const std::string& line) { reports.push_back(line); };
    settings.panel_background = false;
    PanelRenderer renderer(settings);
    renderer.draw(panel, 0);
    renderer.invalidate();
    renderer.draw(panel, 0);

    ASSERT_EQ(reports.size(), 1u) << c.what << ": once, however often it is drawn";
    EXPECT_EQ(reports[0].rfind("beacon_light_switch: bitmap 4353: ", 0), 0u) << c.what << ": " << reports[0];
    EXPECT_NE(reports[0].find(c.reason), std::string::npos) << c.what << ": " << reports[0];
    // The beacon lever draws nothing; the wing switch beside it draws its lever.
    const Image& image = renderer.image();
    int beacon = 0, wing = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (alpha(image.at(x, y)) != 0) ++(x < 17 ? beacon : wing);
    EXPECT_EQ(beacon, 0) << c.what;
    EXPECT_GT(wing, 50) << c.what;
  }
}

} // namespace
} // namespace kestrin::render::testing
