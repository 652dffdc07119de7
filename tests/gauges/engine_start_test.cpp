// The engine start buttons: arming on a click while "apu" holds 2, the
// starter key event at every pre-update while armed, disarming and the
// start-end key event above 21.5, and the first draw's reset. Both modules
// run every test with their own token and key events.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "loader/dib.h"
#include "panel/panel.h"
#include "support/module_harness.h"

namespace {

using kestrin::testing::ModuleHarness;

// The parameter of one test run: the module to load, then what differs between the two buttons.
// The tests take tokens and key events from here, so a further engine needs only another value in
// the instantiation.
struct Engine {
  const char* deliverable;
  UINT32 progress_token;
  UINT32 starter;
  UINT32 start_end;
  // The tokens of the lookups expected in one pre-update, in call order. The comparison is of
  // whole vectors, so order, repeats and a token of 0 all count.
  std::vector<UINT32> gauge_var_tokens;
};

// GoogleTest finds this by argument-dependent lookup and prints the module name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Engine& engine, std::ostream* os) { *os << engine.deliverable; }

constexpr int kLight = 2;
constexpr int kClickRect = 1;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One engine start module, fresh, driven as the host drives it.
class Button {
public:
  explicit Button(const Engine& engine) : engine_(engine), harness_(engine.deliverable) {}

  ModuleHarness& harness() { return harness_; }
  kestrin::testing::RecordingServices& services() { return harness_.services; }

  // Installed with "apu" registered and past the first draw, which writes 0
  // into "apu"; then "apu" holds the given value again.
  void start_running(std::int32_t apu) {
    // The entry must exist before install, because the name is bound to its address there;
    // otherwise the binding stays null and no click can arm. The wanted value goes in after the
    // update, since the first draw would overwrite it with 0.
    services().named["apu"] = 0;
    harness_.install();
    harness_.update();
    services().named["apu"] = apu;
    services().clear();
  }
  void set_progress(double value) { services().tokens[engine_.progress_token] = value; }
  void click() { EXPECT_EQ(harness_.click_rect(kClickRect), 0); }
  double light() { return harness_.callback(kLight); }
  // The key events of one call of a service, as 'S' (starter) and 'E' (start end).
  std::string events_of(SINT32 service_id) {
    // Clearing first makes the result belong to this one call. The calls stay recorded afterwards,
    // so a test can still inspect them.
    services().clear();
    harness_.service(service_id);
    return events();
  }
  std::string events() const {
    std::string out;
    // Calls are taken in recorded order, so "SE" also proves that the starter event came before
    // the start-end event. An unknown event becomes '?' and fails the comparison instead of being
    // dropped.
    for (const auto& c : harness_.services.calls_named("trigger_key_event")) {
      out += c.event == engine_.starter ? 'S' : c.event == engine_.start_end ? 'E' : '?';
      EXPECT_EQ(c.value, 0u);
    }
    return out;
  }

private:
  Engine engine_;
  ModuleHarness harness_;
};

class EngineStartTest : public ::testing::TestWithParam<Engine> {};

TEST_P(EngineStartTest, StateTable) {
  struct Case {
    const char* what;
    std::int32_t apu;
    int clicks;
    double progress;
    // Empty leaves "apu" as it was; a value replaces it between the click and the pre-update,
    // which shows that the condition counts at the click and not later.
    std::optional<std::int32_t> apu_after_click;
    double light_after_click;
    const char* events; // of the next pre-update
    double light_after;
  };
  constexpr auto same = std::nullopt;
  // clang-format off
  const Case cases[] = {
    // what                                      apu clicks progress   apu later light  events light
    {"click while apu holds 2 arms",               2,  1,    0.0,       same,     1.0,   "S",   1.0},
    {"click while apu holds 0",                    0,  1,    0.0,       same,     0.0,   "",    0.0},
    {"click while apu holds 1",                    1,  1,    0.0,       same,     0.0,   "",    0.0},
    {"click while apu holds 3",                    3,  1,    0.0,       same,     0.0,   "",    0.0},
    {"click while apu holds -2",                  -2,  1,    0.0,       same,     0.0,   "",    0.0},
    {"two clicks arm once",                        2,  2,    0.0,       same,     1.0,   "S",   1.0},
    {"apu leaving 2 does not disarm",              2,  1,    0.0,       0,        1.0,   "S",   1.0},
    {"exactly 21.5 keeps it armed",                2,  1,    21.5,      same,     1.0,   "S",   1.0},
    {"not a number keeps it armed",                2,  1,    kNaN,      same,     1.0,   "S",   1.0},
    {"above 21.5: starter, start end, idle",       2,  1,    21.500001, same,     1.0,   "SE",  0.0},
    {"far above 21.5: starter, start end, idle",   2,  1,    60.0,      same,     1.0,   "SE",  0.0},
    {"idle above 21.5: start end alone",           0,  0,    30.0,      same,     0.0,   "E",   0.0},
    {"idle at 21.5: nothing",                      2,  0,    21.5,      same,     0.0,   "",    0.0},
    {"idle below 21.5: nothing",                   2,  0,    5.0,       same,     0.0,   "",    0.0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh module for each row, so neither an armed start nor the spent first draw carries over
    // from the row before.
    Button button(GetParam());
    button.start_running(c.apu);
    button.set_progress(c.progress);
    for (int i = 0; i < c.clicks; ++i) button.click();
    if (c.apu_after_click) button.services().named["apu"] = *c.apu_after_click;
    EXPECT_TRUE(button.services().calls.empty()) << "a click calls nothing";
    EXPECT_EQ(button.light(), c.light_after_click);
    // At 21.500001 an armed start still sends S, then passes the threshold, sends E and disarms,
    // so the light reads 0. At exactly 21.5, or with NaN, the greater-than test is false and only
    // S is sent.
    EXPECT_EQ(button.events_of(6), c.events);
    EXPECT_EQ(button.light(), c.light_after);
    EXPECT_EQ(button.services().named["apu"], c.apu_after_click.value_or(c.apu)) << "only the first draw writes apu";
  }
}

TEST_P(EngineStartTest, OneStarterEventPerPreUpdateUntilTheProgressPassesTheThreshold) {
  Button button(GetParam());
  button.start_running(2);
  button.click();
  // 21.5 comes twice to show that staying on the threshold does not disarm at a later update
  // either.
  const double progress[] = {0.0, 5.0, 12.5, 20.0, 21.5, 21.5};
  for (double p : progress) {
    button.set_progress(p);
    // A whole update instead of service 6 alone, so the draws run too and must not disturb the
    // armed start. events() does not clear, hence the explicit clear at the end of the loop.
    button.harness().update();
    EXPECT_EQ(button.events(), "S") << "at " << p;
    EXPECT_EQ(button.light(), 1.0);
    button.services().clear();
  }
  button.set_progress(22.5);
  button.harness().update();
  EXPECT_EQ(button.events(), "SE");
  EXPECT_EQ(button.light(), 0.0);
  // Still above 21.5 with no start armed: the start-end event at every update.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(button.events_of(6), "E");
  // Back under the threshold the module is silent: the start-end event follows the current
  // progress and is not latched.
  button.set_progress(21.0);
  EXPECT_EQ(button.events_of(6), "");
}

TEST_P(EngineStartTest, FirstDrawWritesZeroIntoApuAndCancelsAnArmedStart) {
  Button button(GetParam());
  button.services().named["apu"] = 2;
  button.harness().install();
  // Arming already works here because "apu" is bound during install, before anything is drawn.
  button.click();
  EXPECT_EQ(button.light(), 1.0);
  EXPECT_EQ(button.events_of(6), "S");
  button.harness().service(10);
  EXPECT_EQ(button.services().named["apu"], 0);
  EXPECT_EQ(button.light(), 0.0);
  EXPECT_EQ(button.events_of(6), "");

  // Later draws write nothing and cancel nothing.
  button.services().named["apu"] = 2;
  // The same click and draw as above, but now the draw is not the first: "apu" keeps its 2 and the
  // light stays on.
  button.click();
  button.harness().service(10);
  EXPECT_EQ(button.services().named["apu"], 2);
  EXPECT_EQ(button.light(), 1.0);
}

TEST_P(EngineStartTest, WithoutAnApuBindingNothingIsReadOrWrittenAndNothingArms) {
  Button button(GetParam()); // no gauge registered "apu"
  button.harness().install();
  const auto bindings = button.services().calls_named("initialize_var_by_name");
  // An assertion that ends the test, because the lines below index the first binding.
  ASSERT_EQ(bindings.size(), 1u);
  EXPECT_EQ(bindings[0].text, "apu");
  EXPECT_EQ(bindings[0].var->var_ptr, nullptr);
  // Clicked on both sides of the first draw, as that draw is the step that would write through the
  // binding.
  button.click(); // before the first draw
  button.harness().update();
  button.click(); // and after it
  EXPECT_EQ(button.light(), 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(button.events_of(6), "");
  button.set_progress(30.0);
  EXPECT_EQ(button.events_of(6), "E") << "the start-end step does not need apu";
}

TEST_P(EngineStartTest, ApuIsBoundAtPreInitializeOutsideTheGaugeVariableTable) {
  Button button(GetParam());
  button.services().named["apu"] = 2;
  button.harness().service(2);
  EXPECT_TRUE(button.services().calls.empty());
  button.harness().service(4);
  const auto bindings = button.services().calls_named("initialize_var_by_name");
  ASSERT_EQ(bindings.size(), 1u);
  EXPECT_EQ(bindings[0].text, "apu");
  EXPECT_EQ(bindings[0].var->id, 0u);
  // The binding points at the host's own value, so a change to "apu" is seen without a refresh.
  EXPECT_EQ(bindings[0].var->var_ptr, &button.services().named["apu"]);

  button.harness().service(6);
  std::vector<UINT32> refreshed;
  for (const auto& c : button.services().calls_named("lookup_var")) {
    refreshed.push_back(c.token);
    EXPECT_NE(c.var, bindings[0].var) << "the apu binding is not refreshed";
  }
  EXPECT_EQ(refreshed, GetParam().gauge_var_tokens);
}

TEST_P(EngineStartTest, OtherServiceIdsChangeNothing) {
  Button button(GetParam());
  button.start_running(2);
  // Armed and above the threshold, a pre-update would send "SE" and put the light out, so a
  // service id wrongly handled as one would show. The list leaves out 4, 6 and 10, the ids that do
  // work in the tests above.
  button.set_progress(30.0);
  button.click();
  for (SINT32 id : {0, 1, 2, 3, 5, 7, 8, 9, 11, 12, 13, 255, -1}) {
    EXPECT_EQ(button.events_of(id), "") << "service " << id;
    EXPECT_TRUE(button.services().calls.empty()) << "service " << id;
  }
  EXPECT_EQ(button.light(), 1.0);
  EXPECT_EQ(button.services().named["apu"], 2);
}

TEST_P(EngineStartTest, TheLightIsTheButtonFaceWithItsLowerFieldLit) {
  Button button(GetParam());
  auto* light = button.harness().element_as<ELEMENT_ICON>(kLight);
  EXPECT_EQ(kestrin::icon_picture(*light, 0.0), 256);
  EXPECT_EQ(kestrin::icon_picture(*light, 1.0), 257);
  const MOUSERECT& r = button.harness().gauge().mouse_rect[kClickRect];
  EXPECT_EQ((std::array{r.relative_box.x, r.relative_box.y, r.relative_box.size_x, r.relative_box.size_y}),
            (std::array{2, 1, 23, 24}));
  EXPECT_EQ(r.cursor, CURSOR_HAND);
  EXPECT_EQ(r.mouse_flags, MOUSE_LEFTSINGLE);
}

// The suffix of each test name is the module name, which works because GoogleTest accepts only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Engines, EngineStartTest,
                         ::testing::Values(Engine{"engine_1_start", 625, 66300, 65927, {1, 625}},
                                           Engine{"engine_2_start", 644, 66301, 65933, {1, 625, 0, 644}}),
                         [](const auto& info) { return std::string(info.param.deliverable); });

// The two pictures are the same in the three modules that carry them, and
// fully opaque: a pure black pixel would let the panel show through the face.
TEST(PushButtonPictures, SameOpaqueFaceInAllThreeModules) {
  // The bytes of each picture from the first module loaded; that module is compared with itself,
  // the later two with it.
  std::optional<std::vector<std::uint8_t>> first[2];
  for (const char* deliverable : {"engine_1_start", "engine_2_start", "anti_ice_light"}) {
    SCOPED_TRACE(deliverable);
    ModuleHarness module(deliverable);
    for (int i = 0; i < 2; ++i) {
      const int id = 256 + i;
      auto bytes = module.module().bitmap(id);
      ASSERT_TRUE(bytes) << "bitmap " << id;
      auto decoded = kestrin::decode_dib(*bytes);
      ASSERT_TRUE(std::holds_alternative<kestrin::DibImage>(decoded)) << "bitmap " << id;
      const auto& image = std::get<kestrin::DibImage>(decoded);
      EXPECT_EQ(image.width, 26);
      EXPECT_EQ(image.height, 27);
      EXPECT_EQ(image.bits_per_pixel, 8);
      // The extra parentheses keep the commas inside the braces from splitting the macro's
      // argument. The assertion stops at the first black pixel instead of reporting each one.
      for (const auto& p : image.pixels) ASSERT_FALSE((p == kestrin::RgbPixel{0, 0, 0})) << "bitmap " << id;
      if (!first[i]) first[i] = bytes;
      // Compares the stored bytes, not the decoded pixels, so a difference in header or palette
      // fails as well.
      EXPECT_EQ(*bytes, *first[i]) << "bitmap " << id;
    }
  }
}

} // namespace
