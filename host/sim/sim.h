// The flight state the gauges read and the effects of the key events they send.
//
// Host variables are FLOAT64 values by token number. Named variables are
// 32-bit integers under a text name: registered by a gauge, which owns the
// storage, or owned by the workbench where it stands in for a gauge outside
// this panel. The workbench's storage lives as long as the sim, since a gauge
// that bound a name keeps writing through its pointer whoever takes the name
// over later; and a name is unregistered only by the gauge that registered it. Key events are queued when a gauge sends them and applied at
// the start of the next update, so their effect reaches the gauges through
// the host variables of that update, as in the simulator.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gauge_records.h"

namespace kestrin {

struct NamedVariable {
  std::string name;
  void* storage = nullptr; // 32-bit integer storage
  UINT32 type = 0;
  std::string owner; // the gauge that registered it, or "workbench"
};

struct KeyEvent {
  UINT32 event;
  UINT32 value;
};

// What applying one key event did to the flight state.
struct AppliedEvent {
  UINT32 event;
  std::vector<std::pair<UINT32, double>> changes; // token, new value
};

class Sim {
public:
  Sim();

  double token(UINT32 token) const;
  void set_token(UINT32 token, double value);
  const std::map<UINT32, double>& tokens() const { return tokens_; }

  void register_named(const std::string& name, void* storage, UINT32 type, const std::string& owner);
  // False (and nothing changes) unless owner registered the name.
  bool unregister_named(const std::string& name, const std::string& owner);
  // Drops every named variable whose storage belongs to owner (a module being unloaded).
  void forget_owner(const std::string& owner);
  NamedVariable* find_named(const std::string& name);
  const std::map<std::string, NamedVariable>& named() const { return named_; }
  // A named variable the workbench owns, created if nobody registered it.
  void own_named(const std::string& name, std::int32_t value);
  std::optional<std::int32_t> named_value(const std::string& name) const;
  // What a storage a gauge was given for a name holds now, as long as that
  // storage lives: a registered name's, or the workbench's own; else nullopt.
  std::optional<std::int32_t> value_at(const void* storage) const;
  bool set_named(const std::string& name, std::int32_t value);

  void queue_key_event(UINT32 event, UINT32 value);
  std::vector<AppliedEvent> apply_queued_events();

  void advance_tick();

private:
  std::map<UINT32, double> tokens_;
  std::map<std::string, NamedVariable> named_;
  std::map<std::string, std::unique_ptr<std::int32_t>> workbench_storage_; // never freed while the sim lives
  std::deque<KeyEvent> queued_;
};

} // namespace kestrin
