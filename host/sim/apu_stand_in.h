// The gauge outside this panel that owns the named variable "apu", as the
// workbench stands in for it.
//
// The engine start buttons bind "apu" at install and arm a start only while
// it holds 2; their first draw writes 0 into it. The stand-in behaves like an
// APU gauge drawn after every other gauge, which writes the APU's state into
// "apu" at every update: so the buttons' first-draw write lasts only until
// the end of that update. The APU's state is what the user sets (--named
// apu=V, or "named" in a scenario): whatever "apu" holds when an update
// starts is taken as the state, and written back once every gauge has drawn.
//
// It registers "apu" before any gauge is installed, holding 0 unless the
// user or a test already gave it a value. A gauge that registers "apu"
// itself takes the name over, and the stand-in then leaves it alone.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrin {

class Sim;

class ApuStandIn {
public:
  static constexpr const char* kName = "apu";

  void install(Sim& sim);
  // At the start of an update: what "apu" holds is the APU's state.
  void take_state(const Sim& sim);
  // After every gauge has drawn: writes the state back. Returns the value it
  // found there when a gauge had changed it, and nothing otherwise.
  std::optional<std::int32_t> write_state(Sim& sim);
  std::optional<std::int32_t> state() const { return state_; }

private:
  bool owns_apu(const Sim& sim) const;
  std::optional<std::int32_t> state_;
};

} // namespace kestrin
