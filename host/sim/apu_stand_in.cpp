/*
 * Keeps the value of one named variable across a take_state and a later write_state, touching it
 * only while its owner is "workbench"; install creates it only where none exists.
 */
#include "apu_stand_in.h"

#include "sim.h"

namespace kestrin {

bool ApuStandIn::owns_apu(const Sim& sim) const {
  auto it = sim.named().find(kName);
  return it != sim.named().end() && it->second.owner == "workbench";
}

void ApuStandIn::install(Sim& sim) {
  if (sim.named().count(kName) == 0) sim.own_named(kName, 0);
}

void ApuStandIn::take_state(const Sim& sim) {
  state_ = owns_apu(sim) ? sim.named_value(kName) : std::nullopt;
}

std::optional<std::int32_t> ApuStandIn::write_state(Sim& sim) {
  if (!state_ || !owns_apu(sim)) return std::nullopt;
  const std::optional<std::int32_t> found = sim.named_value(kName);
  // An unchanged value is not written; otherwise the overwritten one is returned.
  if (found == state_) return std::nullopt;
  sim.set_named(kName, *state_);
  return found;
}

} // namespace kestrin
