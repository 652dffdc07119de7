#include "key_effects.h"

#include <algorithm>
#include <cmath>

#include "engine_start_model.h"
#include "sim.h"

namespace kestrin {

namespace {

// The barometric setting: hundredths of an inch of mercury are the state,
// millibars follow. 1 inHg is 33.8639 mb (3386.39 Pa, mercury at 0 degrees C),
// so the standard 29.92 inHg is 1013.2 mb.
constexpr UINT32 kBaroMillibars = 75;
constexpr UINT32 kBaroInches = 76;
constexpr double kMillibarsPerInch = 33.8639;
constexpr long long kMillibarsPerInchMillionths = 338639; // per hundredth of an inch, in millionths of a millibar
constexpr long kBaroLowest = 2800;   // 28.00 inHg, 948.2 mb
constexpr long kBaroHighest = 3100;  // 31.00 inHg, 1049.8 mb
constexpr long kBaroStandard = 2992; // a sim that has no setting yet starts here

bool is_setting(double value) { return std::isfinite(value) && value > 0.0; }

// The setting now, in hundredths: the inches where the sim has them, else the
// millibars converted, else the standard setting.
long baro_hundredths(const Sim& sim) {
  const double inches = sim.token(kBaroInches), millibars = sim.token(kBaroMillibars);
  if (is_setting(inches)) return std::lround(std::min(inches * 100.0, 1e6));
  if (is_setting(millibars)) return std::lround(std::min(millibars / kMillibarsPerInch * 100.0, 1e6));
  return kBaroStandard;
}

// One step of the setting; both tokens are written, and reported where they changed.
void step_baro(Sim& sim, long step, std::vector<std::pair<UINT32, double>>& changes) {
  const long now = std::clamp(baro_hundredths(sim) + step, kBaroLowest, kBaroHighest);
  // Whole numbers first, one rounding last: the nearest FLOAT64 to the decimal
  // product (29.93 inHg is 1013.546527 mb, not 1013.5465270000001).
  const double millibars = static_cast<double>(now * kMillibarsPerInchMillionths) / 1.0e6;
  const double inches = static_cast<double>(now) / 100.0;
  for (auto [token, value] : {std::pair{kBaroMillibars, millibars}, std::pair{kBaroInches, inches}}) {
    if (sim.token(token) != value) changes.push_back({token, value});
    sim.set_token(token, value);
  }
}

} // namespace

const std::vector<KeyEffect>& key_effects() {
  // clang-format off
  static const std::vector<KeyEffect> effects = {
    // The toggle events of the nine panel switches: the state flips between 0 and 1.
    {65560, KeyEffectKind::toggle, 11},   // strobe lights
    {65858, KeyEffectKind::toggle, 13},   // pitot heat
    {66239, KeyEffectKind::toggle, 368},  // beacon lights
    {66240, KeyEffectKind::toggle, 369},  // taxi lights
    {66376, KeyEffectKind::toggle, 620},  // logo lights
    {66378, KeyEffectKind::toggle, 621},  // wing lights
    {66379, KeyEffectKind::toggle, 619},  // navigation lights
    {66484, KeyEffectKind::toggle, 883},  // anti-ice 1
    {66485, KeyEffectKind::toggle, 884},  // anti-ice 2
    // The engine start buttons: starter and start-end events, on each engine's start progress.
    {66300, KeyEffectKind::starter, 625},    // engine 1 starter
    {66301, KeyEffectKind::starter, 644},    // engine 2 starter
    {65927, KeyEffectKind::start_end, 625},  // engine 1 start end
    {65933, KeyEffectKind::start_end, 644},  // engine 2 start end
    // The altimeter's barometric knob: a hundredth of an inch of mercury per event.
    {65883, KeyEffectKind::baro_up, 76},     // barometric setting up
    {65884, KeyEffectKind::baro_down, 76},   // barometric setting down
  };
  // clang-format on
  return effects;
}

std::vector<std::pair<UINT32, double>> apply_key_event(Sim& sim, UINT32 event) {
  std::vector<std::pair<UINT32, double>> changes;
  for (const KeyEffect& effect : key_effects()) {
    if (effect.event != event) continue;
    switch (effect.kind) {
    case KeyEffectKind::toggle: {
      const double now = sim.token(effect.token) != 0.0 ? 0.0 : 1.0;
      sim.set_token(effect.token, now);
      changes.push_back({effect.token, now});
      break;
    }
    case KeyEffectKind::starter:
    case KeyEffectKind::start_end: {
      const double before = sim.token(effect.token);
      const double now = effect.kind == KeyEffectKind::starter ? engine_start::after_starter(before)
                                                               : engine_start::after_start_end(before);
      sim.set_token(effect.token, now);
      const bool unchanged = now == before || (std::isnan(now) && std::isnan(before));
      if (!unchanged) changes.push_back({effect.token, now});
      break;
    }
    case KeyEffectKind::baro_up:
      step_baro(sim, +1, changes);
      break;
    case KeyEffectKind::baro_down:
      step_baro(sim, -1, changes);
      break;
    }
  }
  return changes;
}

} // namespace kestrin
