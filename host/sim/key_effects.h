// The small simulation model behind the key events the gauges send.
#pragma once

#include <vector>

#include "gauge_records.h"

namespace kestrin {

class Sim;

enum class KeyEffectKind { toggle };

struct KeyEffect {
  UINT32 event;
  KeyEffectKind kind;
  UINT32 token; // the state the event changes
};

const std::vector<KeyEffect>& key_effects();

// Applies one event; returns the tokens it changed, with their new values.
std::vector<std::pair<UINT32, double>> apply_key_event(Sim& sim, UINT32 event);

} // namespace kestrin
