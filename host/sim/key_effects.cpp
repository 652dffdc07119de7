#include "key_effects.h"

#include "sim.h"

namespace kestrin {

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
    }
  }
  return changes;
}

} // namespace kestrin
