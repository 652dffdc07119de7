/*
 * Turns context-free calls from a module into virtual calls on whichever PanelServices object is
 * current. An ActiveServices scope sets the file-wide pointer, each forwarding routine reads it
 * through receiver(), and the call does nothing when it is null. The seven element-list routines
 * share one virtual method and are told apart by their stage; the others map one to one. The scope
 * must therefore be open before a module is entered and stay open until it returns.
 */
#include "service_table.h"

#include <array>

namespace kestrin {

namespace {

// Not owned: the object must outlive the scope that put it here. Null outside every scope.
PanelServices* active = nullptr;

// A call from a module outside any workbench call into it has nobody to go to.
PanelServices* receiver() { return active; }

void KESTRIN_CALL query(ELEMENT_HEADER* root) {
  if (auto* s = receiver()) s->element_list(ElementListStage::query, root, 0);
}
// The handle travels as an integer so that it fits the one argument that generate uses for its
// phase; stages with nothing extra to pass send 0.
void KESTRIN_CALL install(ELEMENT_HEADER* root, void* resource_handle) {
  if (auto* s = receiver())
    s->element_list(ElementListStage::install, root, reinterpret_cast<std::uintptr_t>(resource_handle));
}
void KESTRIN_CALL initialize(ELEMENT_HEADER* root) {
  if (auto* s = receiver()) s->element_list(ElementListStage::initialize, root, 0);
}
void KESTRIN_CALL update(ELEMENT_HEADER* root) {
  if (auto* s = receiver()) s->element_list(ElementListStage::update, root, 0);
}
void KESTRIN_CALL generate(ELEMENT_HEADER* root, UINT32 phase) {
  if (auto* s = receiver()) s->element_list(ElementListStage::generate, root, phase);
}
void KESTRIN_CALL plot(ELEMENT_HEADER* root) {
  if (auto* s = receiver()) s->element_list(ElementListStage::plot, root, 0);
}
void KESTRIN_CALL kill(ELEMENT_HEADER* root) {
  if (auto* s = receiver()) s->element_list(ElementListStage::kill, root, 0);
}
void KESTRIN_CALL trigger_key_event(UINT32 event_id, UINT32 value) {
  if (auto* s = receiver()) s->trigger_key_event(event_id, value);
}
void KESTRIN_CALL register_var_by_name(void* storage, UINT32 type, const char* name) {
  if (auto* s = receiver()) s->register_var_by_name(storage, type, name);
}
void KESTRIN_CALL initialize_var_by_name(MODULE_VAR* var, const char* name) {
  if (auto* s = receiver()) s->initialize_var_by_name(var, name);
}
void KESTRIN_CALL lookup_var(MODULE_VAR* var) {
  if (auto* s = receiver()) s->lookup_var(var);
}
void KESTRIN_CALL unregister_var_by_name(const char* name) {
  if (auto* s = receiver()) s->unregister_var_by_name(name);
}

// The cast drops the routine's signature, so the compiler can't catch a routine put in the wrong
// slot: each index in make_table must match the shape the module calls it with.
template <class Routine>
PANEL_SERVICE slot(Routine routine) {
  return reinterpret_cast<PANEL_SERVICE>(routine);
}

std::array<PANEL_SERVICE, panel_slot::count> make_table() {
  // The braces zero the array, so a slot not assigned below stays null.
  std::array<PANEL_SERVICE, panel_slot::count> table{};
  table[panel_slot::element_list_query] = slot(query);
  table[panel_slot::element_list_install] = slot(install);
  table[panel_slot::element_list_initialize] = slot(initialize);
  table[panel_slot::element_list_update] = slot(update);
  table[panel_slot::element_list_generate] = slot(generate);
  table[panel_slot::element_list_plot] = slot(plot);
  table[panel_slot::element_list_kill] = slot(kill);
  table[panel_slot::trigger_key_event] = slot(trigger_key_event);
  table[panel_slot::register_var_by_name] = slot(register_var_by_name);
  table[panel_slot::initialize_var_by_name] = slot(initialize_var_by_name);
  table[panel_slot::lookup_var] = slot(lookup_var);
  table[panel_slot::unregister_var_by_name] = slot(unregister_var_by_name);
  return table;
}

} // namespace

const char* stage_name(ElementListStage stage) {
  switch (stage) {
  case ElementListStage::query: return "element_list_query";
  case ElementListStage::install: return "element_list_install";
  case ElementListStage::initialize: return "element_list_initialize";
  case ElementListStage::update: return "element_list_update";
  case ElementListStage::generate: return "element_list_generate";
  case ElementListStage::plot: return "element_list_plot";
  case ElementListStage::kill: return "element_list_kill";
  }
  return "?";
}

// Built on the first call and kept until the program ends, so every caller gets the same address.
PANEL_SERVICE* panel_service_table() {
  static std::array<PANEL_SERVICE, panel_slot::count> table = make_table();
  return table.data();
}

// previous_ is saved before active is overwritten, which lets scopes nest: with B opened inside A,
// calls go to B, then to A again once B closes. Scopes must close in reverse order of opening.
ActiveServices::ActiveServices(PanelServices& services) : previous_(active) { active = &services; }
ActiveServices::~ActiveServices() { active = previous_; }

extern "C" int KESTRIN_CALL kestrin_play_sound(const char* path, void* module, unsigned long flags) {
  if (auto* s = receiver()) s->play_sound(path, module, static_cast<UINT32>(flags));
  // Reports success even when no receiver was there to take the sound.
  return 1;
}

} // namespace kestrin

#if !defined(_WIN32)
// Linux modules reach the sound stand-in under the Windows routine's name.
extern "C" __attribute__((visibility("default"))) int PlaySoundA(const char* path, void* module, unsigned long flags) {
  return kestrin::kestrin_play_sound(path, module, flags);
}
#endif
