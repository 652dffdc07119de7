// The combination standby instrument, 190 x 190: a round dark-grey face with
// the altimeter dial in its upper half and the airspeed window in its lower
// half, the IAS pointer beneath the window; the airspeed tape and its window;
// and the altimeter pointer.
//
// The dial's centre is the pointer's pivot on the gauge, pixel (97, 60); the
// numerals run clockwise every 36 degrees, one per 100 units of altitude, with
// a graduation every 20 units. The tape is laid out 52 pixels per 50 units
// with its 0 mark 58.5 pixels in, under the IAS pointer at x 95 when the
// airspeed is 0.
#include <cmath>
#include <string>

#include "../catalog.h"

namespace artwork {

namespace {

constexpr Rgb kFace{32, 32, 32};
constexpr Rgb kFaceRim{52, 52, 54};
constexpr Rgb kDial{10, 14, 44};
constexpr Rgb kDialRim{26, 30, 64};
constexpr Rgb kWindowFrame{190, 190, 194};
constexpr Rgb kWindowFrameShade{140, 140, 146};
constexpr Rgb kWindowField{4, 4, 4};
constexpr Rgb kTapeFrame{96, 96, 100};
constexpr Rgb kLegend{255, 255, 255};

// The dial: centred on the middle of pixel (97, 60), where the pointer turns.
constexpr Point kDialCentre{97.5, 60.5};
constexpr double kDialRadius = 58.0;

void dial(Canvas& c) {
  c.disc(kDialCentre, kDialRadius, kDial);
  c.ring(kDialCentre, kDialRadius - 1.5, kDialRadius, kDialRim);
  for (int mark = 0; mark < 50; ++mark) {
    const bool numeral = mark % 5 == 0;
    c.tick(kDialCentre, mark * 7.2, numeral ? 50.0 : 53.0, 56.5, numeral ? 2.0 : 1.2, kLegend);
  }
  for (int n = 0; n < 10; ++n) {
    const double a = n * 36.0 * M_PI / 180.0;
    const Point at{kDialCentre.x + 44.5 * std::sin(a), kDialCentre.y - 44.5 * std::cos(a)};
    c.text(std::to_string(n), at, 7.0, kLegend, Align::centre, true);
  }
  c.text("ALT", {96.0, 77.5}, 8.0, kLegend, Align::centre, false);
}

// The altitude readout's window at the top of the dial.
void readout_window(Canvas& c) {
  c.rect(65, 29, 127, 56, kWindowFrame);
  c.rect(65, 55, 127, 56, kWindowFrameShade);
  c.rect(126, 29, 127, 56, kWindowFrameShade);
  c.rect(68, 32, 124, 52, kWindowField);
}

void background(Canvas& c) {
  const Point centre{95.0, 95.0};
  c.disc(centre, 95.0, kFace);
  c.ring(centre, 93.5, 95.0, kFaceRim);
  dial(c);
  readout_window(c);
  c.text("mb", {7.5, 86.5}, 9.5, kLegend, Align::left, false);
  c.text("in Hg", {185.5, 87.0}, 10.0, kLegend, Align::right, false);
  c.rect(7, 120, 183, 120, kLegend);
  // A frame just outside the tape's window (x 36 to 152, y 126 to 159).
  c.frame(34, 124, 154, 161, 2, kTapeFrame);
  c.text("IAS", {70.5, 171.0}, 11.5, kLegend, Align::centre, false);
  c.polygon({{95.5, 167.2}, {100.0, 186.0}, {91.0, 186.0}}, kLegend);
}

// The airspeed tape.
constexpr int kTapeWidth = 610;
constexpr int kTapeHeight = 34;
constexpr Rgb kTapeGround{8, 8, 8};
constexpr Rgb kTapeTeal{0, 16, 16};
constexpr Rgb kGraduation{231, 231, 239};
constexpr Rgb kStripeRed{200, 24, 24};
constexpr Rgb kStripeBlack{12, 12, 12};
constexpr double kZeroMark = 58.5;
constexpr double kPixelsPerUnit = 52.0 / 50.0;

double tape_x(double speed) { return kZeroMark + speed * kPixelsPerUnit; }

// A vertical mark one pixel wide on the pixel column that holds x: the short
// marks fall between pixels (10.4 apart) and stay crisp at most half a pixel off.
void mark(Canvas& c, double x, int top, int bottom, Rgb colour) {
  const int column = static_cast<int>(std::floor(x));
  c.rect(column, top, column, bottom, colour);
}

void tape(Canvas& c) {
  c.fill(kTapeGround);
  c.mottle(0, 0, kTapeWidth - 1, kTapeHeight - 1, kTapeGround, {kTapeGround, kTapeGround, kTapeTeal}, 4608);
  // Below the scale: red, white and black stripes running down to the left.
  c.shape(0, 0, 19, kTapeHeight - 1,
          [](double x, double y) { return std::fmod(x + y + 600.0, 12.0) < 4.0; }, kStripeRed);
  c.shape(0, 0, 19, kTapeHeight - 1,
          [](double x, double y) { return std::fmod(x + y + 600.0, 12.0) >= 4.0 && std::fmod(x + y + 600.0, 12.0) < 8.0; },
          kWhite);
  c.shape(0, 0, 19, kTapeHeight - 1, [](double x, double y) { return std::fmod(x + y + 600.0, 12.0) >= 8.0; }, kStripeBlack);
  for (int speed = 0; tape_x(speed) <= 600.0; speed += 10) {
    const bool long_mark = speed % 50 == 0;
    mark(c, tape_x(speed), long_mark ? 22 : 28, 33, kGraduation);
  }
  for (int speed : {0, 60, 100, 150, 200, 250, 300, 350, 400, 450, 500})
    c.text(std::to_string(speed), {tape_x(speed), 10.5}, 15.0, kWhite, Align::centre, true);
}

// The tape is seen through the whole of its window.
void tape_mask(Canvas& c) { c.fill(kWindow); }

// The altimeter pointer, pointing right from its hub; the host turns it about (5, 6).
constexpr Rgb kHub{72, 72, 76};
constexpr Rgb kHubRim{44, 44, 48};
constexpr Rgb kPointer{250, 250, 250};

void pointer(Canvas& c) {
  c.rect(8, 3, 36, 5, kPointer);
  c.polygon({{34.0, 4.5}, {39.5, 0.8}, {48.9, 4.5}, {39.5, 8.2}}, kPointer);
  c.disc({5.0, 4.5}, 4.5, kHubRim);
  c.disc({5.0, 4.5}, 3.3, kHub);
}

} // namespace

PictureSet combi_pictures() {
  return {
      .name = "combi",
      .pictures =
          {
              {256, 190, 190, background, "round face: altimeter dial with readout window, mb and in Hg labels, IAS pointer"},
              {4608, kTapeWidth, kTapeHeight, tape, "airspeed tape, 52 pixels per 50 units, 0 at x 58.5"},
              {4609, 117, 34, tape_mask, "the tape's mask: a 117 x 34 window"},
              {5120, 50, 9, pointer, "altitude pointer: hub at the left, lozenge head at the right"},
          },
  };
}

KESTRIN_PICTURE_SET(combi_pictures);

} // namespace artwork
