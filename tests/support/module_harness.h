// A gauge module under test, driven the way the host drives it.
//
// Each harness loads a fresh copy of a native module, so module state starts
// from its initial values, and answers the module's panel-service calls with
// RecordingServices: every call is kept in order, lookup_var reads a token
// map, and named variables live in a map the test can see and change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loader/gauge_module.h"
#include "loader/service_table.h"

namespace kestrin::testing {

struct ServiceCall {
  std::string name; // lookup_var, trigger_key_event, PlaySoundA, element_list_plot, ...
  UINT32 token = 0;     // lookup_var: the record's id
  MODULE_VAR* var = nullptr;
  UINT32 event = 0, value = 0; // trigger_key_event
  std::string text;            // names and sound files
  UINT32 number = 0;           // type codes and sound flags
  void* pointer = nullptr;     // storage addresses, the sound's module handle
  ELEMENT_HEADER* root = nullptr;
  std::uintptr_t argument = 0; // install's resource handle, generate's phase
};

class RecordingServices : public PanelServices {
public:
  std::vector<ServiceCall> calls;
  std::map<UINT32, double> tokens;           // what lookup_var delivers
  std::map<std::string, std::int32_t> named; // names initialize_var_by_name can bind
  std::map<std::string, void*> registered;   // storage registered by the gauge

  std::vector<ServiceCall> calls_named(const std::string& name) const;
  std::vector<UINT32> key_events() const;
  void clear() { calls.clear(); }

  void element_list(ElementListStage stage, ELEMENT_HEADER* root, std::uintptr_t argument) override;
  void trigger_key_event(UINT32 event_id, UINT32 value) override;
  void register_var_by_name(void* storage, UINT32 type, const char* name) override;
  void initialize_var_by_name(MODULE_VAR* var, const char* name) override;
  void lookup_var(MODULE_VAR* var) override;
  void unregister_var_by_name(const char* name) override;
  void play_sound(const char* path, void* module, UINT32 flags) override;
};

// The tokens of an element's own variable records, as its kind's row lists them (0 where a record names none).
std::vector<UINT32> element_tokens(ELEMENT_HEADER* element);

// Where the native modules of this build are, and the modules only tests load.
std::filesystem::path gauge_dir();
std::filesystem::path fixture_dir();

// A module's file in a folder; std::runtime_error when it is not there,
// saying which module is missing and whether the module list has it.
std::filesystem::path module_file(const std::string& deliverable, const std::filesystem::path& dir = gauge_dir());

// How many modules the module list places on the built-in panel.
std::size_t modules_on_built_in_panel();

class ModuleHarness {
public:
  explicit ModuleHarness(const std::string& deliverable, const std::filesystem::path& dir = gauge_dir());
  ~ModuleHarness();

  RecordingServices services;

  GaugeModule& module() { return *module_; }
  GAUGEHDR& gauge() { return module_->gauge(); }
  std::vector<ELEMENT_HEADER*> chain() { return elements_in_drawing_order(gauge()); }
  // The element at a chain number, 1 for the root.
  ELEMENT_HEADER* element(int number);
  template <class Element>
  Element* element_as(int number) {
    return reinterpret_cast<Element*>(element(number));
  }

  // The host's calls, with the recording services active.
  void service(SINT32 service_id);
  void install(); // services 2 and 4
  void update();  // service 6, every element's callbacks after refreshing its own variables from the tokens, service 10
  // An element's update callback for an axis (0: x or the only axis, 1: y, 2: angle).
  double callback(int number, int axis = 0);
  // Calls the mouse function of a mouse rectangle by its index in the list.
  SINT32 click_rect(int index);
  // The text buffer the harness gives every string element.
  static constexpr std::size_t kTextCapacity = 512;

private:
  std::filesystem::path copy_;
  std::unique_ptr<GaugeModule> module_;
  std::map<ELEMENT_STRING*, std::unique_ptr<char[]>> buffers_;
};

} // namespace kestrin::testing
