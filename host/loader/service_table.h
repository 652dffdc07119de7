// The workbench's side of the panel-service table.
//
// A module calls the host through routine slots with no context, so the one
// service table forwards every call to the PanelServices object that is
// active while the workbench calls into a module. The panel is one such
// object; tests install recording fakes. The sound call of the modules is
// forwarded the same way.
#pragma once

#include <cstdint>

#include "panel_services.h" // frame: slots and routine shapes

namespace kestrin {

enum class ElementListStage { query, install, initialize, update, generate, plot, kill };
const char* stage_name(ElementListStage stage);

class PanelServices {
public:
  virtual ~PanelServices() = default;
  virtual void element_list(ElementListStage stage, ELEMENT_HEADER* root, std::uintptr_t argument) = 0;
  virtual void trigger_key_event(UINT32 event_id, UINT32 value) = 0;
  virtual void register_var_by_name(void* storage, UINT32 type, const char* name) = 0;
  virtual void initialize_var_by_name(MODULE_VAR* var, const char* name) = 0;
  virtual void lookup_var(MODULE_VAR* var) = 0;
  virtual void unregister_var_by_name(const char* name) = 0;
  virtual void play_sound(const char* path, void* module, UINT32 flags) = 0;
};

// The table whose address every loaded module receives in ImportTable.
PANEL_SERVICE* panel_service_table();

// Makes services the receiver of module calls until the scope ends.
class ActiveServices {
public:
  explicit ActiveServices(PanelServices& services);
  ~ActiveServices();
  ActiveServices(const ActiveServices&) = delete;
  ActiveServices& operator=(const ActiveServices&) = delete;

private:
  PanelServices* previous_;
};

// The stand-in for the Windows multimedia sound routine, with the routine's own shape.
extern "C" int KESTRIN_CALL kestrin_play_sound(const char* path, void* module, unsigned long flags);

} // namespace kestrin
