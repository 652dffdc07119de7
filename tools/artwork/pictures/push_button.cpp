// The square push-button face, 26 x 27, of the engine start buttons and the
// anti-ice annunciator: a one-pixel light-grey frame around a dark upper field
// without legend (rows 1 to 12) and a lower field (rows 13 to 25) that is dull
// grey-green while dark and bright green while lit. The face is opaque: no
// pixel is pure black. The same two pictures go into all three modules.
#include "../catalog.h"

namespace artwork {

namespace {

constexpr int kWidth = 26;
constexpr int kHeight = 27;
constexpr int kUpperTop = 1, kUpperBottom = 12;
constexpr int kLowerTop = 13, kLowerBottom = 25;

// The frame catches the light on its top and left edges.
constexpr Rgb kFrameLight{0xA0, 0xA0, 0xA4};
constexpr Rgb kFrameMid{0x99, 0x98, 0x9C};
constexpr Rgb kFrameDark{0x92, 0x91, 0x94};
constexpr Rgb kUpperField{0x40, 0x44, 0x44};
constexpr Rgb kUpperFieldTopRow{0x4A, 0x4E, 0x4E};
constexpr Rgb kLowerFieldDark{0x4B, 0x53, 0x55};
constexpr Rgb kLowerFieldLit{0x15, 0xFC, 0x11};

void face(Canvas& c, Rgb lower_field) {
  c.rect(0, 0, kWidth - 1, 0, kFrameLight);
  c.rect(0, 0, 0, kHeight - 1, kFrameLight);
  c.rect(1, kHeight - 1, kWidth - 1, kHeight - 1, kFrameDark);
  c.rect(kWidth - 1, 1, kWidth - 1, kHeight - 1, kFrameDark);
  // Where a light edge meets a dark one.
  c.set(kWidth - 1, 0, kFrameMid);
  c.set(0, kHeight - 1, kFrameMid);
  c.rect(1, kUpperTop, kWidth - 2, kUpperBottom, kUpperField);
  c.rect(1, kUpperTop, kWidth - 2, kUpperTop, kUpperFieldTopRow);
  c.rect(1, kLowerTop, kWidth - 2, kLowerBottom, lower_field);
}

void unlit(Canvas& c) { face(c, kLowerFieldDark); }

// The lamp behind the lower field does not light it quite evenly.
void lit(Canvas& c) {
  face(c, kLowerFieldLit);
  c.mottle(1, kLowerTop, kWidth - 2, kLowerBottom, kLowerFieldLit,
           {kLowerFieldLit, kLowerFieldLit, {0x12, 0xF2, 0x0F}, {0x1A, 0xFF, 0x16}, {0x10, 0xEA, 0x0D}}, 257);
}

} // namespace

PictureSet push_button_pictures() {
  return {
      .name = "push_button",
      .pictures =
          {
              {256, kWidth, kHeight, unlit, "push-button face, lower field dark grey-green"},
              {257, kWidth, kHeight, lit, "push-button face, lower field lit green"},
          },
  };
}

KESTRIN_PICTURE_SET(push_button_pictures);

} // namespace artwork
