/*
 * Keeps token values and named variables in maps and drains a queue of key events into them.
 * Queuing an event changes no token; apply_queued_events later hands it to apply_key_event, which
 * writes its results back through set_token. Named variables are raw pointers to 32-bit storage,
 * so a gauge's names must be dropped before that storage goes away.
 */
#include "sim.h"

#include <cstring>

#include "key_effects.h"

namespace kestrin {

Sim::Sim() { tokens_[1] = 0.0; }

// A token nobody has set reads as 0 and is not inserted, so tokens() lists only what was written.
double Sim::token(UINT32 token) const {
  auto it = tokens_.find(token);
  return it == tokens_.end() ? 0.0 : it->second;
}

void Sim::set_token(UINT32 token, double value) { tokens_[token] = value; }

void Sim::register_named(const std::string& name, void* storage, UINT32 type, const std::string& owner) {
  // A gauge that registers a name the workbench stood in for takes it over;
  // the workbench's storage stays, for gauges that bound it before.
  named_[name] = NamedVariable{name, storage, type, owner};
}

bool Sim::unregister_named(const std::string& name, const std::string& owner) {
  auto it = named_.find(name);
  if (it == named_.end() || it->second.owner != owner) return false;
  named_.erase(it);
  return true;
}

void Sim::forget_owner(const std::string& owner) {
  for (auto it = named_.begin(); it != named_.end();)
    it = it->second.owner == owner ? named_.erase(it) : std::next(it);
}

NamedVariable* Sim::find_named(const std::string& name) {
  auto it = named_.find(name);
  return it == named_.end() ? nullptr : &it->second;
}

void Sim::own_named(const std::string& name, std::int32_t value) {
  if (NamedVariable* existing = find_named(name)) {
    std::memcpy(existing->storage, &value, sizeof value);
    return;
  }
  auto& storage = workbench_storage_[name];
  // An allocation from an earlier call is reused, so a gauge that bound the name back then sees
  // the new value through its old pointer.
  if (!storage) storage = std::make_unique<std::int32_t>();
  *storage = value;
  named_[name] = NamedVariable{name, storage.get(), 19, "workbench"};
}

std::optional<std::int32_t> Sim::named_value(const std::string& name) const {
  auto it = named_.find(name);
  if (it == named_.end() || it->second.storage == nullptr) return std::nullopt;
  std::int32_t value;
  std::memcpy(&value, it->second.storage, sizeof value);
  return value;
}

// The address is compared with the live ones before it is read, since a pointer into an unloaded
// gauge must not be followed. The second loop finds workbench storage whose name a gauge has since
// taken over.
std::optional<std::int32_t> Sim::value_at(const void* storage) const {
  bool alive = false;
  for (const auto& [name, v] : named_) alive = alive || (storage != nullptr && v.storage == storage);
  for (const auto& [name, kept] : workbench_storage_) alive = alive || kept.get() == storage;
  if (!alive) return std::nullopt;
  std::int32_t value;
  std::memcpy(&value, storage, sizeof value);
  return value;
}

bool Sim::set_named(const std::string& name, std::int32_t value) {
  NamedVariable* v = find_named(name);
  if (v == nullptr || v->storage == nullptr) return false;
  std::memcpy(v->storage, &value, sizeof value);
  return true;
}

void Sim::queue_key_event(UINT32 event, UINT32 value) { queued_.push_back({event, value}); }

// Events run in arrival order, each on the state the last one left: two toggles of a token at 0
// report 1, then 0.
std::vector<AppliedEvent> Sim::apply_queued_events() {
  std::vector<AppliedEvent> applied;
  while (!queued_.empty()) {
    const KeyEvent e = queued_.front();
    queued_.pop_front();
    applied.push_back({e.event, apply_key_event(*this, e.event)});
  }
  return applied;
}

void Sim::advance_tick() { tokens_[1] = token(1) + 1.0; }

} // namespace kestrin
