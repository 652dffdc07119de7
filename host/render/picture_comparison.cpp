/*
 * Compares two pictures pixel by pixel and turns the result into a line of text or a picture of
 * the differences. Both the comparison and the difference picture convert pixels from
 * premultiplied to straight colour before applying the tolerance, so they judge a pixel alike. The
 * text is built from a finished comparison and must be given the same limits, since the comparison
 * does not keep them. Enlarging part of a picture stands apart and copies pixels unconverted.
 */
#include "picture_comparison.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrin::render {

namespace {

// The straight colour a PNG holds for a premultiplied pixel, as straight_rgba gives it.
Pixel straight(Pixel p) {
  // Alpha 0 must return early, as it would be the divisor below; at 255 both forms are equal.
  // Adding a / 2 rounds to nearest: a channel of 64 at alpha 128 gives (16320 + 64) / 128 = 128.
  const unsigned a = alpha(p);
  if (a == 255 || a == 0) return p;
  auto c = [a](unsigned v) { return std::min(255u, (v * 255u + a / 2) / a); };
  return pixel(c(red(p)), c(green(p)), c(blue(p)), a);
}

// The casts come before the subtraction because unsigned 3 - 5 would wrap round to a huge number.
int difference(unsigned a, unsigned b) { return std::abs(static_cast<int>(a) - static_cast<int>(b)); }

int largest_difference(Pixel a, Pixel b) {
  return std::max({difference(red(a), red(b)), difference(green(a), green(b)), difference(blue(a), blue(b)),
                   difference(alpha(a), alpha(b))});
}

} // namespace

bool ChannelTolerance::allows(Pixel a, Pixel e) const {
  // The render:: prefix is needed because the members red, green, blue and alpha hide the
  // functions of the same names.
  return difference(render::red(a), render::red(e)) <= red && difference(render::green(a), render::green(e)) <= green &&
         difference(render::blue(a), render::blue(e)) <= blue && difference(render::alpha(a), render::alpha(e)) <= alpha;
}

PictureComparison compare_pictures(const Image& actual, const Image& expected, const PictureLimits& limits) {
  PictureComparison c;
  c.actual_width = actual.width(), c.actual_height = actual.height();
  c.expected_width = expected.width(), c.expected_height = expected.height();
  if (actual.width() != expected.width() || actual.height() != expected.height()) {
    c.same_size = false;
    c.agrees = false;
    return c;
  }
  const int width = actual.width();
  for (int y = 0; y < actual.height(); ++y) {
    const Pixel* a = actual.row(y);
    const Pixel* e = expected.row(y);
    // Most rows of a picture that agrees are the same words.
    if (std::memcmp(a, e, static_cast<std::size_t>(width) * sizeof(Pixel)) == 0) continue;
    for (int x = 0; x < width; ++x) {
      if (a[x] == e[x]) continue;
      const Pixel sa = straight(a[x]), se = straight(e[x]);
      // Taken before the tolerance test, so largest also counts differences that are allowed and
      // can be above 0 when differing is 0.
      c.largest = std::max(c.largest, largest_difference(sa, se));
      if (limits.tolerance.allows(sa, se)) continue;
      if (c.differing++ == 0) {
        c.first_x = x, c.first_y = y, c.first_actual = sa, c.first_expected = se;
        c.bounds = Rect::sized(x, y, 1, 1);
      }
      // The far edges are exclusive, hence the + 1: differing pixels at x 4 and 9 give x0 = 4 and
      // x1 = 10.
      c.bounds = {std::min(c.bounds.x0, x), std::min(c.bounds.y0, y), std::max(c.bounds.x1, x + 1),
                  std::max(c.bounds.y1, y + 1)};
    }
  }
  c.agrees = c.differing <= limits.differing_pixels;
  return c;
}

std::string colour_text(Pixel p) {
  char text[48];
  std::snprintf(text, sizeof text, "(%u, %u, %u, %u)", red(p), green(p), blue(p), alpha(p));
  return text;
}

std::string describe(const PictureComparison& c, const PictureLimits& limits, const std::string& expected_word) {
  // Must come first: with unequal sizes no pixel was compared, so the counts below would read as 0
  // differing.
  if (!c.same_size)
    return "size " + std::to_string(c.actual_width) + " x " + std::to_string(c.actual_height) + " differs from the " +
           expected_word + " picture's " + std::to_string(c.expected_width) + " x " + std::to_string(c.expected_height);
  const ChannelTolerance& t = limits.tolerance;
  std::string within = t.red == t.green && t.green == t.blue && t.blue == t.alpha
                           ? std::to_string(t.red)
                           : "red " + std::to_string(t.red) + ", green " + std::to_string(t.green) + ", blue " +
                                 std::to_string(t.blue) + ", alpha " + std::to_string(t.alpha);
  std::string text =
      std::to_string(c.differing) + (c.differing == 1 ? " pixel differs" : " pixels differ") + " by more than " + within;
  if (limits.differing_pixels > 0) text += " (" + std::to_string(limits.differing_pixels) + " may)";
  if (c.differing > 0)
    text += "; first at (" + std::to_string(c.first_x) + ", " + std::to_string(c.first_y) + "): actual " +
            colour_text(c.first_actual) + ", " + expected_word + " " + colour_text(c.first_expected);
  return text;
}

Image difference_picture(const Image& actual, const Image& expected, const ChannelTolerance& tolerance) {
  Image diff(actual.width(), actual.height());
  if (actual.width() != expected.width() || actual.height() != expected.height()) return diff;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x) {
      const Pixel a = straight(actual.at(x, y)), e = straight(expected.at(x, y));
      if (!tolerance.allows(a, e)) {
        // Red starts at 128 and is capped at 255: a difference of 4 gives 132, one of 127 or more
        // gives 255.
        diff.set(x, y, pixel(std::min(255, 128 + largest_difference(a, e)), 0, 0));
      } else {
        // Dividing the sum by 12 takes a quarter of the average, so grey runs from 20 for black to
        // 83 for white, darker than any red above.
        const unsigned grey = (red(a) + green(a) + blue(a)) / 12 + 20;
        diff.set(x, y, pixel(grey, grey, grey));
      }
    }
  return diff;
}

Image magnified(const Image& image, const Rect& part, int factor) {
  // The part is clipped first, so the result can be smaller than part times factor.
  const Rect r = part.intersect(image.bounds());
  if (r.empty() || factor < 1) return Image();
  Image out(r.width() * factor, r.height() * factor);
  for (int y = 0; y < out.height(); ++y) {
    // Integer division repeats pixels: at factor 3, output rows 0 to 2 read the first row of r and
    // rows 3 to 5 the second.
    const Pixel* in = image.row(r.y0 + y / factor) + r.x0;
    Pixel* o = out.row(y);
    for (int x = 0; x < out.width(); ++x) o[x] = in[x / factor];
  }
  return out;
}

} // namespace kestrin::render
