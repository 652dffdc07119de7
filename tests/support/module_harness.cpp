/*
 * Plays the host for one gauge module so that a test can drive it and see what it did. A harness
 * loads its own copy of the module, then the test fills the token and name maps, installs, and
 * mixes updates or clicks with checks. Each call into the module runs with the harness's recorder
 * active, so the module's service calls land in one list in order and its variables are answered
 * from maps the test can write.
 */
#include "module_harness.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

#include "panel/module_manifest.h"

namespace kestrin::testing {

std::vector<ServiceCall> RecordingServices::calls_named(const std::string& name) const {
  std::vector<ServiceCall> found;
  for (const ServiceCall& c : calls)
    if (c.name == name) found.push_back(c);
  return found;
}

std::vector<UINT32> RecordingServices::key_events() const {
  std::vector<UINT32> events;
  for (const ServiceCall& c : calls)
    if (c.name == "trigger_key_event") events.push_back(c.event);
  return events;
}

void RecordingServices::element_list(ElementListStage stage, ELEMENT_HEADER* root, std::uintptr_t argument) {
  ServiceCall c;
  c.name = stage_name(stage);
  c.root = root;
  c.argument = argument;
  calls.push_back(c);
}

void RecordingServices::trigger_key_event(UINT32 event_id, UINT32 value) {
  ServiceCall c;
  c.name = "trigger_key_event";
  c.event = event_id;
  c.value = value;
  calls.push_back(c);
}

void RecordingServices::register_var_by_name(void* storage, UINT32 type, const char* name) {
  ServiceCall c;
  c.name = "register_var_by_name";
  c.pointer = storage;
  c.number = type;
  c.text = name ? name : "";
  calls.push_back(c);
  registered[c.text] = storage;
}

void RecordingServices::initialize_var_by_name(MODULE_VAR* var, const char* name) {
  ServiceCall c;
  c.name = "initialize_var_by_name";
  c.var = var;
  c.text = name ? name : "";
  calls.push_back(c);
  auto it = named.find(c.text);
  // The record points straight at the map's value, so a later write to that name in the map is
  // what the gauge reads. Adding other names leaves the pointer good, erasing this one does not. A
  // name must be there before the gauge binds it, or the pointer is null.
  var->var_ptr = it == named.end() ? nullptr : &it->second;
}

void RecordingServices::lookup_var(MODULE_VAR* var) {
  ServiceCall c;
  c.name = "lookup_var";
  c.var = var;
  c.token = var->id;
  calls.push_back(c);
  // A token the test has not set reads 0.0 and is not added to the map; a record with id 0 keeps
  // the value it had.
  if (var->id != 0) var->var_value = tokens.count(var->id) ? tokens[var->id] : 0.0;
}

void RecordingServices::unregister_var_by_name(const char* name) {
  ServiceCall c;
  c.name = "unregister_var_by_name";
  c.text = name ? name : "";
  calls.push_back(c);
  registered.erase(c.text);
}

void RecordingServices::play_sound(const char* path, void* module, UINT32 flags) {
  ServiceCall c;
  c.name = "PlaySoundA";
  c.text = path ? path : "";
  c.pointer = module;
  c.number = flags;
  calls.push_back(c);
}

std::filesystem::path gauge_dir() { return KESTRIN_TEST_GAUGE_DIR; }
std::filesystem::path fixture_dir() { return KESTRIN_FIXTURE_DIR; }

std::filesystem::path module_file(const std::string& deliverable, const std::filesystem::path& dir) {
  const auto file = dir / (deliverable + ".so");
  if (std::filesystem::exists(file)) return file;
  if (find_module_row(deliverable))
    throw std::runtime_error("module " + deliverable + " is not built: modules.cmake lists it, but there is no " +
                             file.string() + " (cmake --build build/native builds it)");
  throw std::runtime_error("no module " + deliverable + ": modules.cmake lists none of that name, and there is no " +
                           file.string());
}

std::size_t modules_on_built_in_panel() {
  std::size_t placed = 0;
  for (const ModuleRow& row : module_manifest()) placed += row.on_panel;
  return placed;
}

ModuleHarness::ModuleHarness(const std::string& deliverable, const std::filesystem::path& from) {
  // A copy under a new name is a new module to the loader: fresh module state.
  static std::atomic<int> serial{0};
  const auto source = module_file(deliverable, from);
  // The process id keeps test programs running side by side apart, the counter the harnesses
  // within one: the second harness of process 4711 works in kestrin-harness-4711-1.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kestrin-harness-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
  std::filesystem::create_directories(dir);
  copy_ = dir / (deliverable + ".so");
  std::filesystem::copy_file(source, copy_);
  if (std::filesystem::exists(from / deliverable))
    std::filesystem::copy(from / deliverable, dir / deliverable, std::filesystem::copy_options::recursive);
  // Active before the load, so that a call the module makes while loading is recorded too; the
  // token and name maps are still empty then.
  ActiveServices active(services);
  module_ = GaugeModule::load(copy_, panel_service_table());
  // Elements of a kind with text get a zeroed buffer, which reads as an empty string until
  // something is written. The harness owns it; the record holds only the pointer.
  for (ELEMENT_HEADER* e : chain()) {
    if (const ElementKind* kind = element_kind(e->element_type); !kind || !kind->text) continue;
    auto* s = reinterpret_cast<ELEMENT_STRING*>(e);
    buffers_[s] = std::make_unique<char[]>(kTextCapacity);
    std::memset(buffers_[s].get(), 0, kTextCapacity);
    s->string = buffers_[s].get();
  }
}

// The module goes first, while the recorder is active and the text buffers still exist; left to
// member destruction, the buffers, declared last, would go before it. The folder is removed after
// that, and the error code keeps a failed removal from throwing out of the destructor.
ModuleHarness::~ModuleHarness() {
  {
    ActiveServices active(services);
    module_.reset();
  }
  std::error_code ec;
  std::filesystem::remove_all(copy_.parent_path(), ec);
}

ELEMENT_HEADER* ModuleHarness::element(int number) {
  auto elements = chain();
  if (number < 1 || number > static_cast<int>(elements.size()))
    throw std::out_of_range("no element " + std::to_string(number) + " in a chain of " + std::to_string(elements.size()));
  return elements[static_cast<std::size_t>(number - 1)];
}

void ModuleHarness::service(SINT32 service_id) {
  ActiveServices active(services);
  gauge().gauge_callback(&gauge(), service_id, 0);
}

void ModuleHarness::install() {
  service(2);
  service(4);
}

namespace {

// Follows the rule of lookup_var but records nothing, so the refreshes made by update do not show
// up among the gauge's calls.
void refresh(MODULE_VAR& v, const RecordingServices& s) {
  if (v.id != 0) v.var_value = s.tokens.count(v.id) ? s.tokens.at(v.id) : 0.0;
}

} // namespace

std::vector<UINT32> element_tokens(ELEMENT_HEADER* e) {
  std::vector<UINT32> tokens;
  std::visit(
      [&](auto element) {
        if constexpr (!std::is_same_v<decltype(element), UnknownElement>)
          for (std::size_t var : kind_of<std::remove_pointer_t<decltype(element)>>.vars)
            tokens.push_back(variable_at(*element, var).id);
      },
      element_view(e));
  return tokens;
}

// The visitor sees the element as its own record type, which is what the callback takes. An
// unknown kind, an axis outside the kind's row and an empty callback slot end in the same
// logic_error.
double ModuleHarness::callback(int number, int axis) {
  ActiveServices active(services);
  return std::visit(
      [&](auto element) -> double {
        if constexpr (!std::is_same_v<decltype(element), UnknownElement>) {
          constexpr const ElementKind& kind = kind_of<std::remove_pointer_t<decltype(element)>>;
          if (axis >= 0 && static_cast<std::size_t>(axis) < kind.axes.size())
            if (const auto callback = callback_at(*element, kind.axes[static_cast<std::size_t>(axis)].callback))
              return callback(element);
        }
        throw std::logic_error("element " + std::to_string(number) + " has no update callback for axis " +
                               std::to_string(axis));
      },
      element_view(element(number)));
}

// An element's variables are refreshed just before its callbacks, so these see the current tokens.
// An axis in the kind's row without a callback throws, which ends the update before service 10.
// The callbacks' results are dropped; a test that wants one uses callback.
void ModuleHarness::update() {
  service(6);
  auto elements = chain();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // As the host does: the element's own variable records, then its callbacks, as its kind's row lists them.
    std::visit(
        [&](auto element) {
          if constexpr (!std::is_same_v<decltype(element), UnknownElement>) {
            constexpr const ElementKind& kind = kind_of<std::remove_pointer_t<decltype(element)>>;
            for (std::size_t var : kind.vars) refresh(variable_at(*element, var), services);
            for (std::size_t a = 0; a < kind.axes.size(); ++a) callback(static_cast<int>(i + 1), static_cast<int>(a));
          }
        },
        element_view(elements[i]));
  }
  service(10);
}

// Clicks the top left corner of the box: one at (10, 20) gives the point (10, 20). The index must
// name an entry of the gauge's list.
SINT32 ModuleHarness::click_rect(int index) {
  ActiveServices active(services);
  MOUSERECT& r = gauge().mouse_rect[index];
  if (r.mouse_function == nullptr) throw std::logic_error("mouse rectangle " + std::to_string(index) + " has no function");
  PIXPOINT point{r.relative_box.x, r.relative_box.y};
  return r.mouse_function(&point, MOUSE_LEFTSINGLE);
}

} // namespace kestrin::testing
