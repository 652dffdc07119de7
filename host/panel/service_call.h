// One panel-service call, as the panel records it for the trace.
//
// Every call a gauge makes through the panel-service table (and the one the
// workbench's APU stand-in makes for the outside gauge it plays) becomes one
// of these plain records, in the order made. They are written out as trace
// lines later; nothing here allocates beyond a named variable's or a sound's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "loader/service_table.h"

namespace kestrin {

struct ElementListCall {
  ElementListStage stage;
  bool own_root;             // the gauge handed over the root its elements_list designates
  bool module_handle = true; // install: the argument is the module's resource handle
  std::uintptr_t argument = 0; // install: the handle when it is not the module's; generate: the phase
};
struct KeyEventCall {
  UINT32 event;
  UINT32 value;
};
struct LookupCall {
  UINT32 token;
  double value; // what the host stored in var_value
};
struct RegisterCall {
  std::string name;
  UINT32 type;
};
struct InitializeCall {
  std::string name;
  bool bound; // a named variable of that name was there
};
struct UnregisterCall {
  std::string name;
  bool unregistered; // the name was the calling gauge's own, and is gone
};
struct SoundCall {
  std::string file;
  bool module; // a module handle was passed
  UINT32 flags;
};
struct ApuStandInCall {
  std::int32_t found; // what the gauges left in "apu"
  std::int32_t wrote; // the stand-in's own state, written back
};

struct ServiceCall {
  // The calling gauge's id, or "workbench": the panel's own text, valid as
  // long as the panel (no copy per call; a window-qualified id is too long
  // to be kept without an allocation).
  std::string_view gauge;
  std::variant<ElementListCall, KeyEventCall, LookupCall, RegisterCall, InitializeCall, UnregisterCall, SoundCall,
               ApuStandInCall>
      what;

  // The host's name of the service ("lookup_var", "PlaySoundA", ...).
  std::string_view name() const {
    struct Name {
      std::string_view operator()(const ElementListCall& c) const { return stage_name(c.stage); }
      std::string_view operator()(const KeyEventCall&) const { return "trigger_key_event"; }
      std::string_view operator()(const LookupCall&) const { return "lookup_var"; }
      std::string_view operator()(const RegisterCall&) const { return "register_var_by_name"; }
      std::string_view operator()(const InitializeCall&) const { return "initialize_var_by_name"; }
      std::string_view operator()(const UnregisterCall&) const { return "unregister_var_by_name"; }
      std::string_view operator()(const SoundCall&) const { return "PlaySoundA"; }
      std::string_view operator()(const ApuStandInCall&) const { return "apu_stand_in"; }
    };
    return std::visit(Name{}, what);
  }
};

} // namespace kestrin
