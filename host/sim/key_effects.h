// The small simulation model behind the key events the gauges send.
#pragma once

#include <vector>

#include "gauge_records.h"

namespace kestrin {

class Sim;

enum class KeyEffectKind {
  toggle,
  starter,   // cranks the engine: its start progress rises (engine_start_model.h)
  start_end, // ends the start: a cranking engine settles at its running value
  // The altimeter's barometric setting, one step per event. The setting is
  // kept in hundredths of an inch of mercury (token 76) and the millibars
  // (token 75) are derived from it, so the two never disagree: a hundredth of
  // an inch (0.34 mb) is fine enough that every whole-millibar and every
  // hundredth-of-an-inch readout can be dialled, where a 1 mb step would skip
  // two of every three inch readouts (29.92 among them). The setting stays
  // within 28.00 to 31.00 inHg (948 to 1050 mb).
  baro_up,
  baro_down,
};

struct KeyEffect {
  UINT32 event;
  KeyEffectKind kind;
  UINT32 token; // the state the event changes
};

const std::vector<KeyEffect>& key_effects();

// Applies one event; returns the tokens it changed, with their new values.
std::vector<std::pair<UINT32, double>> apply_key_event(Sim& sim, UINT32 event);

} // namespace kestrin
