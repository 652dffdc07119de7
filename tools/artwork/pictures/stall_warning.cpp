// The stall caution light, 60 x 60: the light unlit, a pale mauve face in a
// dark plum housing whose right and bottom sides fall into shadow; and the
// face lit, amber, which the gauge lays exactly over the unlit face at (6, 5).
// Both faces carry CAUTION over STALL in the same place. The module carries
// these two pictures and no other.
#include "../catalog.h"

namespace artwork {

namespace {

constexpr Rgb kHousing{0x5A, 0x3A, 0x4A};
constexpr Rgb kHousingShadow{0x38, 0x22, 0x2E};
constexpr Rgb kFaceUnlit{0xB8, 0x8B, 0x9F};
constexpr Rgb kLegendUnlit{0x3C, 0x34, 0x38};
constexpr Rgb kFaceLit{0xC2, 0x4B, 0x03};
constexpr Rgb kLegendLit{0x20, 0x20, 0x20};

// The face, 42 x 41, as seen in its own picture: origin at its top-left corner.
constexpr int kFaceWidth = 42;
constexpr int kFaceHeight = 41;

void legend(Canvas& c, double x0, double y0, Rgb ink) {
  c.text("CAUTION", {x0 + kFaceWidth / 2.0, y0 + 13.0}, 6.0, ink, Align::centre, true);
  c.text("STALL", {x0 + kFaceWidth / 2.0, y0 + 27.0}, 8.5, ink, Align::centre, true);
}

void unlit(Canvas& c) {
  // The housing from x 1 to 51 and row 0 to 49; its shadow sides run out to
  // x 58 and row 55 with mitred corners. Column 0 and rows 56 to 59 stay transparent.
  c.rect(1, 0, 51, 49, kHousing);
  for (int y = 1; y <= 55; ++y)
    for (int x = 52; x <= 58; ++x)
      if (y > x - 52) c.set(x, y, kHousingShadow);
  for (int y = 50; y <= 55; ++y)
    for (int x = 2; x <= 58; ++x)
      if (x > y - 49) c.set(x, y, kHousingShadow);
  c.rect(6, 5, 6 + kFaceWidth - 1, 5 + kFaceHeight - 1, kFaceUnlit);
  legend(c, 6.0, 5.0, kLegendUnlit);
}

// The lamp behind the face does not light it quite evenly.
void lit(Canvas& c) {
  c.fill(kFaceLit);
  c.mottle(0, 0, kFaceWidth - 1, kFaceHeight - 1, kFaceLit,
           {kFaceLit, kFaceLit, kFaceLit, {0xC8, 0x52, 0x06}, {0xBA, 0x46, 0x02}}, 4352);
  legend(c, 0.0, 0.0, kLegendLit);
}

} // namespace

PictureSet stall_warning_pictures() {
  return {
      .name = "stall_warning",
      .pictures =
          {
              {256, 60, 60, unlit, "the light unlit: pale mauve face with CAUTION over STALL, plum housing with shadow sides"},
              {4352, kFaceWidth, kFaceHeight, lit, "the face lit: amber, CAUTION over STALL; lies over the unlit face at (6, 5)"},
          },
  };
}

KESTRIN_PICTURE_SET(stall_warning_pictures);

} // namespace artwork
