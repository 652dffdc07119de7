/*
 * Brings a gauge module into the process, refuses one whose exports or records break the host's
 * contract, and takes it down again. Loading opens the library, runs check_contract, throws on the
 * first fault, and stores the service table before ModuleInit runs. contract_faults runs the same
 * checks on a library it opens itself and returns the whole list. The crashed flag decides in the
 * destructor whether ModuleDeinit is called and whether the library is released.
 */
#include "gauge_module.h"

#include <cstdio>
#include <functional>
#include <set>

#include "crash_report.h"
#include "record_check.h"

namespace kestrin {

namespace {

std::string hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

constexpr std::size_t kMaxElements = 4096;

} // namespace

namespace {

struct Walk {
  std::vector<ELEMENT_HEADER*> order;
  bool looped = false;
};

Walk walk_elements(const GAUGEHDR& gauge) {
  Walk walk;
  std::set<ELEMENT_HEADER*> seen;
  std::function<void(ELEMENT_HEADER*)> visit = [&](ELEMENT_HEADER* element) {
    if (element == nullptr || walk.looped) return;
    // Either condition stops the whole walk, not just this branch. A record listed under two
    // parents therefore counts as looped even without a cycle. Exactly 4096 distinct elements
    // pass, and one more trips the cap, which also bounds how deep the recursion goes.
    if (walk.order.size() >= kMaxElements || !seen.insert(element).second) {
      walk.looped = true;
      return;
    }
    walk.order.push_back(element);
    // A leaf may have no child list at all; where there is one, a null entry ends it.
    if (element->next_element == nullptr) return;
    for (ELEMENT_HEADER** child = element->next_element; *child != nullptr && !walk.looped; ++child) visit(*child);
  };
  if (gauge.elements_list != nullptr) visit(gauge.elements_list[0]);
  return walk;
}

} // namespace

std::unique_ptr<GaugeModule> GaugeModule::load(const std::filesystem::path& path, PANEL_SERVICE* service_table) {
  return load(read_module_file(path), service_table);
}

namespace {

// The host's checks of a library, in the order the host makes them: the two
// exports by name, the versions, the gauge header, its name, its records.
// A fault that leaves nothing further to read ends them; the others are all said.
struct Contract {
  MODULE_LINKAGE* linkage = nullptr;
  IMPORT_TABLE* import_table = nullptr;
  std::vector<RecordFault> faults;
};

Contract check_contract(const NativeLibrary& library) {
  Contract c;
  auto fault = [&c](std::string what) { c.faults.push_back({"", std::move(what)}); };
  c.linkage = static_cast<MODULE_LINKAGE*>(library.symbol("Linkage"));
  c.import_table = static_cast<IMPORT_TABLE*>(library.symbol("ImportTable"));
  if (c.linkage == nullptr) fault("no Linkage export");
  if (c.import_table == nullptr) fault("no ImportTable export");
  // Both exports are looked up before leaving, so a library that lacks both gets two faults. Past
  // this point both pointers are non-null.
  if (!c.faults.empty()) return c;
  const ModuleImage image = library.image();
  // Must come before the first read through either pointer.
  if (!image.holds(c.linkage) || !image.holds(c.import_table)) {
    fault("its Linkage or ImportTable export lies outside the module's image");
    return c;
  }
  const MODULE_LINKAGE& linkage = *c.linkage;
  if (linkage.ModuleVersion != MODULE_VERSION)
    fault("module version " + hex(linkage.ModuleVersion) + " is not " + hex(MODULE_VERSION));
  if (c.import_table->panels.fnID != PANELS_ENTRY_ID)
    fault("ImportTable entry " + hex(c.import_table->panels.fnID) + " is not the panel entry " + hex(PANELS_ENTRY_ID));
  if (linkage.gauges[0] == nullptr) {
    fault("Linkage lists no gauge");
    return c;
  }
  if (!image.holds(linkage.gauges[0])) {
    fault("the gauge header lies outside the module's image");
    return c;
  }
  const GAUGEHDR& gauge = *linkage.gauges[0];
  if (gauge.gauge_header_version != GAUGE_HEADER_VERSION)
    fault("gauge header version " + std::to_string(gauge.gauge_header_version) + " is not " +
          std::to_string(GAUGE_HEADER_VERSION));
  if (gauge.gauge_name == nullptr) fault("the gauge has no name");
  if (gauge.elements_list == nullptr) fault("the gauge has no elements");
  // Every record is checked against the image before anything walks it.
  const std::vector<RecordFault> records = gauge_record_faults(gauge, image);
  c.faults.insert(c.faults.end(), records.begin(), records.end());
  // The walk below follows pointers held in the records, so one record fault is enough to end the
  // checks here. A null list has already been reported above.
  if (!records.empty() || gauge.elements_list == nullptr) return c;
  if (gauge.elements_list[0] == nullptr) fault("the gauge has no elements");
  else if (walk_elements(gauge).looped)
    fault("the element chain loops or runs past " + std::to_string(kMaxElements) + " elements");
  return c;
}

} // namespace

std::vector<RecordFault> GaugeModule::contract_faults(const ModuleFile& file) {
  const std::unique_ptr<NativeLibrary> library = open_native_library(file);
  return check_contract(*library).faults;
}

std::unique_ptr<GaugeModule> GaugeModule::load(const ModuleFile& file, PANEL_SERVICE* service_table) {
  // The constructor is private, so make_unique cannot be used here.
  std::unique_ptr<GaugeModule> module(new GaugeModule);
  module->path_ = file.path;
  module->name_ = file.path.stem().string();
  module->library_ = open_native_library(file);
  const Contract contract = check_contract(*module->library_);
  // The throw destroys the module while linkage_ is still null, so ModuleDeinit is not called for
  // a module whose ModuleInit never ran.
  if (!contract.faults.empty()) throw LoadError(contract.faults.front().line(module->name_));
  module->linkage_ = contract.linkage;
  module->import_table_ = contract.import_table;
  const MODULE_LINKAGE& linkage = *module->linkage_;

  // The host hands over its services before it calls anything in the module.
  module->import_table_->panels.fnptr = reinterpret_cast<void*>(service_table);
  if (linkage.ModuleInit != nullptr) {
    const auto crash = contain_crash([&] {
      ModuleCall call(nullptr, module->name_.c_str(), 0, "ModuleInit");
      linkage.ModuleInit();
    });
    if (crash) {
      // Has to precede the throw: unwinding destroys the module, and this flag is what makes the
      // destructor skip ModuleDeinit and keep the library mapped.
      module->mark_crashed();
      throw LoadError(crash->line());
    }
  }
  return module;
}

GaugeModule::~GaugeModule() {
  if (!crashed_ && linkage_ != nullptr && linkage_->ModuleDeinit != nullptr && import_table_ != nullptr &&
      import_table_->panels.fnptr != nullptr) {
    crashed_ = contain_crash([&] {
                 ModuleCall call(nullptr, name_.c_str(), 0, "ModuleDeinit");
                 linkage_->ModuleDeinit();
               }).has_value();
  }
  if (crashed_) {
    // Its code is not run again, not even on the way out: it stays mapped.
    static auto* kept = new std::vector<std::unique_ptr<NativeLibrary>>;
    // The vector is held by a pointer that is never deleted, so no destructor runs for the kept
    // libraries at exit. Without this move, library_ would be destroyed along with the module.
    kept->push_back(std::move(library_));
  }
}

// A chain that was cut comes back as the elements reached before the stop, without the looped
// flag.
std::vector<ELEMENT_HEADER*> elements_in_drawing_order(const GAUGEHDR& gauge) { return walk_elements(gauge).order; }

} // namespace kestrin
