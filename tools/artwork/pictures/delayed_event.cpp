// The delayed event gauge has nothing to see: its one picture, 64 x 24, is
// wholly pure black, the transparent colour, so the panel shows through it.
#include "../catalog.h"

namespace artwork {

namespace {

void nothing(Canvas&) {} // all transparent

} // namespace

PictureSet delayed_event_pictures() {
  return {
      .name = "delayed_event",
      .pictures = {{256, 64, 24, nothing, "all black: nothing is visible"}},
  };
}

KESTRIN_PICTURE_SET(delayed_event_pictures);

} // namespace artwork
