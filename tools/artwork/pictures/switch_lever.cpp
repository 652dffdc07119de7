// The toggle switch: a chrome lever on a round collar, 17 x 42, on a
// transparent ground so the panel shows around it. The same three pictures
// go into all eleven switch modules.
#include "../catalog.h"

namespace artwork {

namespace {

constexpr Rgb kCollarRim{62, 64, 68};
constexpr Rgb kCollar{128, 130, 136};
constexpr Rgb kCollarLight{176, 178, 184};
constexpr Rgb kCollarHole{28, 29, 32};
constexpr Rgb kShaftDark{120, 122, 128};
constexpr Rgb kShaft{196, 198, 204};
constexpr Rgb kShaftLight{236, 236, 240};
constexpr Rgb kKnobShadow{96, 98, 104};
constexpr Rgb kKnob{210, 212, 218};
constexpr Rgb kKnobLight{250, 250, 252};

constexpr double kCentreX = 8.5;
constexpr double kCollarY = 21.0;

void collar(Canvas& c) {
  c.disc({kCentreX, kCollarY}, 6.5, kCollarRim);
  c.disc({kCentreX, kCollarY}, 5.5, kCollar);
  c.ring({kCentreX - 0.6, kCollarY - 0.6}, 3.6, 4.8, kCollarLight);
  c.disc({kCentreX, kCollarY}, 2.6, kCollarHole);
}

// The bat leaves the collar and widens towards the knob, which is nearer the eye.
void lever(Canvas& c, double knob_y) {
  const double dir = knob_y > kCollarY ? 1.0 : -1.0;
  const double root = kCollarY + dir * 1.0;
  c.polygon({{kCentreX - 1.6, root}, {kCentreX + 1.6, root}, {kCentreX + 2.8, knob_y}, {kCentreX - 2.8, knob_y}}, kShaftDark);
  c.polygon({{kCentreX - 1.0, root}, {kCentreX + 0.9, root}, {kCentreX + 1.8, knob_y}, {kCentreX - 2.0, knob_y}}, kShaft);
  c.line({kCentreX - 0.6, root}, {kCentreX - 1.1, knob_y}, 0.9, kShaftLight);
  c.disc({kCentreX, knob_y}, 4.6, kKnobShadow);
  c.disc({kCentreX - 0.3, knob_y - 0.3}, 3.9, kKnob);
  c.disc({kCentreX - 1.4, knob_y - 1.4}, 1.5, kKnobLight);
}

void background(Canvas&) {} // all transparent

void lever_down(Canvas& c) {
  collar(c);
  lever(c, 36.0);
}

void lever_up(Canvas& c) {
  collar(c);
  lever(c, 6.0);
}

} // namespace

PictureSet switch_lever_pictures() {
  return {
      .name = "switch_lever",
      .pictures =
          {
              {256, 17, 42, background, "all black: the panel shows around the lever"},
              {4352, 17, 42, lever_down, "lever down, knob at the bottom, collar above it"},
              {4353, 17, 42, lever_up, "lever up, knob at the top, collar below it"},
          },
  };
}

KESTRIN_PICTURE_SET(switch_lever_pictures);

} // namespace artwork
