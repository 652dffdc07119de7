// The two cabin sign switches: each owns its sign state, publishes it as a
// named variable, flips it on a click with the sign sound and never sends a
// key event. Both modules run every test.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "panel/panel.h"
#include "support/module_harness.h"

namespace {

using kestrin::testing::ModuleHarness;

struct CabinSign {
  const char* deliverable;
  const char* name;
  PIXBOX click_box;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CabinSign. It makes failure messages show the module name instead of raw bytes.
void PrintTo(const CabinSign& sign, std::ostream* os) { *os << sign.deliverable; }

constexpr int kLever = 2;      // chain number of the icon
constexpr int kClickRect = 1;  // the child rectangle
constexpr int kLeverDown = 0x1100, kLeverUp = 0x1101;

class CabinSignTest : public ::testing::TestWithParam<CabinSign> {
protected:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam() may be used in a
  // member initializer.
  ModuleHarness sign{GetParam().deliverable};

  // Runs the icon's callback directly, so a changed state can be read without an update in
  // between.
  double lever() { return sign.callback(kLever); }
  int lever_picture() {
    auto picture = kestrin::icon_picture(*sign.element_as<ELEMENT_ICON>(kLever), lever());
    // -1 stands for no picture and matches neither lever picture, so a missing one fails the
    // comparison.
    return picture ? *picture : -1;
  }
  // The storage the gauge registered, as another gauge bound to the name sees it.
  void write_through_name(std::int32_t value) {
    // The check comes before the indexing below, which could otherwise create an empty entry and
    // hand a null pointer to memcpy. A failed ASSERT leaves just this helper; the calling test
    // goes on.
    ASSERT_EQ(sign.services.registered.count(GetParam().name), 1u);
    // Copies the four raw bytes. A written -1 is the pattern 0xFFFFFFFF, which the lever reads
    // back as 4294967295.
    std::memcpy(sign.services.registered[GetParam().name], &value, sizeof value);
  }
};

TEST_P(CabinSignTest, FirstClickTurnsTheSignOnAndTheLeverUpAtTheNextUpdate) {
  sign.install();
  sign.update();
  EXPECT_EQ(lever_picture(), kLeverDown);
  EXPECT_EQ(sign.click_rect(kClickRect), 0);
  sign.update();
  EXPECT_EQ(lever(), 1.0);
  EXPECT_EQ(lever_picture(), kLeverUp);
  sign.click_rect(kClickRect);
  sign.update();
  EXPECT_EQ(lever(), 0.0);
  EXPECT_EQ(lever_picture(), kLeverDown);
}

TEST_P(CabinSignTest, AnyValueOtherGaugesWriteReadsBackAndTheNextClickTurnsTheSignOff) {
  struct Case {
    std::int32_t written;
    double shown;
  };
  // The state reads as an unsigned 32-bit integer.
  const Case cases[] = {{5, 5.0}, {1, 1.0}, {-1, 4294967295.0}, {2, 2.0}};
  sign.install();
  sign.update();
  for (const Case& c : cases) {
    write_through_name(c.written);
    EXPECT_EQ(lever(), c.shown) << "written " << c.written;
    // A click tests for nonzero and does not add or compare with 1: 5, 2 and the pattern of -1 all
    // go to 0.
    sign.click_rect(kClickRect);
    EXPECT_EQ(lever(), 0.0) << "a click after " << c.written;
  }
}

TEST_P(CabinSignTest, ClickBeforeTheFirstDrawIsUndoneByIt) {
  sign.install();
  sign.click_rect(kClickRect);
  EXPECT_EQ(lever(), 1.0);
  // The first update includes the first draw, whose reset puts the state back to 0. The latch is
  // then used up, so the second click survives the draw below.
  sign.update();
  EXPECT_EQ(lever(), 0.0);
  sign.click_rect(kClickRect);
  sign.service(10); // later draws leave the sign alone
  EXPECT_EQ(lever(), 1.0);
}

TEST_P(CabinSignTest, RegistersItsOwnStateAtInstallAndUnregistersAtKill) {
  sign.service(2);
  const auto registered = sign.services.calls_named("register_var_by_name");
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].text, GetParam().name);
  EXPECT_EQ(registered[0].number, 19u);
  write_through_name(1);
  EXPECT_EQ(lever(), 1.0) << "the registered storage is the sign state";
  EXPECT_TRUE(sign.services.calls_named("unregister_var_by_name").empty());

  sign.service(12);
  const auto unregistered = sign.services.calls_named("unregister_var_by_name");
  ASSERT_EQ(unregistered.size(), 1u);
  EXPECT_EQ(unregistered[0].text, GetParam().name);
  // The kill added no registration: the list still holds the one made at install.
  EXPECT_EQ(sign.services.calls_named("register_var_by_name").size(), 1u);
}

TEST_P(CabinSignTest, EveryClickPlaysTheSignSoundAndNoKeyEventIsEverSent) {
  sign.services.tokens = {{368, 1.0}, {883, 1.0}};
  sign.install();
  for (int i = 0; i < 3; ++i) {
    sign.update();
    sign.click_rect(kClickRect);
    sign.click_rect(kClickRect);
  }
  for (SINT32 id : {0, 1, 3, 5, 7, 8, 9, 11, 13, -1}) sign.service(id);
  sign.service(12);
  EXPECT_TRUE(sign.services.key_events().empty());
  const auto sounds = sign.services.calls_named("PlaySoundA");
  // Three rounds with two clicks each give six sounds. The later services and the kill add none.
  ASSERT_EQ(sounds.size(), 6u);
  for (const auto& s : sounds) {
    EXPECT_EQ(s.text, "sound\\SIGNS.WAV");
    EXPECT_EQ(s.pointer, nullptr);
    EXPECT_EQ(s.number, 0x20001u);
  }
  EXPECT_TRUE(sign.services.calls_named("lookup_var").empty()) << "the gauge reads no host variable";
}

TEST_P(CabinSignTest, SignStaysOnThroughAKillAndASecondInstall) {
  sign.install();
  sign.update();
  sign.click_rect(kClickRect);
  // The kill neither clears the state nor sets the first-draw latch back. The state is therefore
  // still 1 after the second install and its update, while the name is registered a second time.
  sign.service(12);
  sign.install();
  sign.update();
  EXPECT_EQ(lever(), 1.0) << "the first-draw reset does not run again";
  EXPECT_EQ(sign.services.calls_named("register_var_by_name").size(), 2u);
}

TEST_P(CabinSignTest, ClickBoxIsTheSignsOwn) {
  const MOUSERECT& r = sign.gauge().mouse_rect[kClickRect];
  EXPECT_EQ(r.rect_type, MOUSE_RECT_CHILD);
  const PIXBOX& want = GetParam().click_box;
  // Two arrays compare all four numbers in one check. The outer parentheses keep the commas inside
  // the braces from splitting the macro's arguments.
  EXPECT_EQ((std::array{r.relative_box.x, r.relative_box.y, r.relative_box.size_x, r.relative_box.size_y}),
            (std::array{want.x, want.y, want.size_x, want.size_y}));
  EXPECT_EQ(r.cursor, CURSOR_HAND);
  EXPECT_EQ(r.mouse_flags, MOUSE_LEFTSINGLE);
  EXPECT_EQ(sign.element_as<ELEMENT_ICON>(kLever)->source_var.id, 0u) << "the lever shows no host variable";
}

// The last argument makes the test name suffix from the registered name. GoogleTest needs these
// suffixes to be unique and made of letters, digits and underscores, so a new sign needs such a
// name or another generator.
INSTANTIATE_TEST_SUITE_P(Signs, CabinSignTest,
                         ::testing::Values(CabinSign{"seat_belts_switch", "seatbelts", {0, 2, 16, 37}},
                                           CabinSign{"no_smoking_switch", "nosmoking", {0, 0, 16, 41}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
