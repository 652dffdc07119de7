#include "demo_flight.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/token_names.h"

namespace kestrin::serve {

namespace {

// 0 before a, 1 after b, an S-curve between: a value that eases in and out.
double ease(double t, double a, double b) {
  const double x = std::clamp((t - a) / (b - a), 0.0, 1.0);
  return x * x * (3 - 2 * x);
}

double lerp(double from, double to, double f) { return from + (to - from) * f; }

double wrap_360(double degrees) {
  const double d = std::fmod(degrees, 360.0);
  return d < 0 ? d + 360 : d;
}

} // namespace

std::map<UINT32, double> demo_flight_at(double time) {
  const double t = std::fmod(std::max(time, 0.0), kDemoFlightSeconds);
  // Phases: roll 0-20 s, climbing turn 20-80 s to 3000 feet, cruise 80-110 s,
  // descending turn 110-130 s to 2000 feet, approach on the glide slope
  // 130-190 s, rollout to 200 s.
  auto altitude_at = [](double s) {
    double a = 3000 * ease(s, 20, 80);
    a = lerp(a, 2000, ease(s, 110, 130));
    return lerp(a, 0, ease(s, 130, 188));
  };
  const double rotate = ease(t, 16, 22);
  const double climb_turn = ease(t, 28, 75);
  const double level_off = ease(t, 75, 85);
  const double descend_turn = ease(t, 110, 130);
  const double flare = ease(t, 185, 189);
  const double rollout = ease(t, 189, 200);

  double airspeed = lerp(0, 150, ease(t, 0, 20));
  airspeed = lerp(airspeed, 250, ease(t, 22, 80));
  airspeed = lerp(airspeed, 150, ease(t, 105, 135));
  airspeed = lerp(airspeed, 0, rollout);
  const double altitude = altitude_at(t);
  // Vertical speed: the slope of the altitude, in feet per minute.
  const double dt = 0.05;
  const double vertical_speed = (altitude_at(t + dt) - altitude_at(t - dt)) / (2 * dt) * 60;

  // Bank: right in the climbing turn, left in the descending one, a small sway in cruise.
  const double bank = 22 * std::sin(std::numbers::pi * climb_turn) - 25 * std::sin(std::numbers::pi * descend_turn) +
                      3 * std::sin(t * 0.4) * (level_off - descend_turn > 0 ? level_off - descend_turn : 0);
  const double heading = wrap_360(90 + 90 * climb_turn + 180 * descend_turn);
  const double pitch = 8 * rotate * (1 - level_off) + 1.5 * level_off * (1 - descend_turn) - 2.5 * descend_turn * (1 - flare) +
                       4 * flare * (1 - rollout);

  // On the approach the needles come in: the localiser first, then the glide slope.
  const double localiser = ease(t, 125, 145);
  const double glide_slope = ease(t, 130, 150);
  const double on_approach = t > 125 && t < 192 ? 1 : 0;

  std::map<UINT32, double> v;
  auto set = [&](const char* name, double value) { v[*parse_token(name)] = value; };
  set("airspeed", airspeed);
  set("altitude", altitude);
  set("vertical_speed", vertical_speed);
  set("pitch", pitch);
  set("bank", bank);
  set("slip", -bank * 0.8 * std::sin(t * 0.7) * 0.3);
  set("heading", heading);
  set("compass_heading", wrap_360(heading + 2 * std::sin(t * 0.5)));
  set("selected_heading", t < 110 ? 180 : 270);
  set("selected_course", 270);
  set("relative_bearing", wrap_360(270 - heading));
  set("lateral_deviation", lerp(lerp(90, -60, climb_turn), 0, localiser));
  set("vertical_deviation", lerp(100, 0, glide_slope));
  set("glide_slope_valid", on_approach);
  set("nav_distance", std::max(0.0, lerp(30, 0.5, ease(t, 80, 190))));
  set("selected_altitude", t < 110 ? 3000 : 2000);
  set("altitude_hold_value", t < 110 ? 3000 : 2000);
  set("selected_airspeed", t < 110 ? 250 : 150);
  set("selected_mach", 0.45);
  set("autopilot_engaged", t > 30 && t < 185 ? 1 : 0);
  set("autothrottle", t > 30 && t < 185 ? 1 : 0);
  set("heading_mode", t > 30 && t < 125 ? 1 : 0);
  set("nav_mode", t >= 125 && t < 185 ? 1 : 0);
  set("altitude_hold", (t > 85 && t < 110) ? 1 : 0);
  set("speed_hold", t > 30 && t < 185 ? 1 : 0);
  set("stall_warning", 0);
  return v;
}

} // namespace kestrin::serve
