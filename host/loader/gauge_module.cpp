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
    if (walk.order.size() >= kMaxElements || !seen.insert(element).second) {
      walk.looped = true;
      return;
    }
    walk.order.push_back(element);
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

std::unique_ptr<GaugeModule> GaugeModule::load(const ModuleFile& file, PANEL_SERVICE* service_table) {
  std::unique_ptr<GaugeModule> module(new GaugeModule);
  module->path_ = file.path;
  module->name_ = file.path.stem().string();
  module->library_ = open_native_library(file);
  const std::string who = module->name_ + ": ";
  module->linkage_ = static_cast<MODULE_LINKAGE*>(module->library_->symbol("Linkage"));
  if (module->linkage_ == nullptr) throw LoadError(who + "no Linkage export");
  module->import_table_ = static_cast<IMPORT_TABLE*>(module->library_->symbol("ImportTable"));
  if (module->import_table_ == nullptr) throw LoadError(who + "no ImportTable export");
  const ModuleImage image = module->library_->image();
  if (!image.holds(module->linkage_) || !image.holds(module->import_table_))
    throw LoadError(who + "its Linkage or ImportTable export lies outside the module's image");
  const MODULE_LINKAGE& linkage = *module->linkage_;
  if (linkage.ModuleVersion != MODULE_VERSION)
    throw LoadError(who + "module version " + hex(linkage.ModuleVersion) + " is not " + hex(MODULE_VERSION));
  if (module->import_table_->panels.fnID != PANELS_ENTRY_ID)
    throw LoadError(who + "ImportTable entry " + hex(module->import_table_->panels.fnID) + " is not the panel entry " +
                    hex(PANELS_ENTRY_ID));
  if (linkage.gauges[0] == nullptr) throw LoadError(who + "Linkage lists no gauge");
  if (!image.holds(linkage.gauges[0])) throw LoadError(who + "the gauge header lies outside the module's image");
  const GAUGEHDR& gauge = *linkage.gauges[0];
  if (gauge.gauge_header_version != GAUGE_HEADER_VERSION)
    throw LoadError(who + "gauge header version " + std::to_string(gauge.gauge_header_version) + " is not " +
                    std::to_string(GAUGE_HEADER_VERSION));
  if (gauge.gauge_name == nullptr) throw LoadError(who + "the gauge has no name");
  if (gauge.elements_list == nullptr) throw LoadError(who + "the gauge has no elements");
  // Every record is checked against the image before anything walks it.
  check_gauge_records(gauge, image, module->name_);
  if (gauge.elements_list[0] == nullptr) throw LoadError(who + "the gauge has no elements");
  if (walk_elements(gauge).looped)
    throw LoadError(who + "the element chain loops or runs past " + std::to_string(kMaxElements) + " elements");

  // The host hands over its services before it calls anything in the module.
  module->import_table_->panels.fnptr = reinterpret_cast<void*>(service_table);
  if (linkage.ModuleInit != nullptr) {
    const auto crash = contain_crash([&] {
      ModuleCall call(nullptr, module->name_.c_str(), 0, "ModuleInit");
      linkage.ModuleInit();
    });
    if (crash) {
      module->mark_crashed();
      throw LoadError(crash->line());
    }
  }
  return module;
}

GaugeModule::~GaugeModule() {
  if (crashed_) {
    // Its code is not run again, not even on the way out: it stays mapped.
    static auto* kept = new std::vector<std::unique_ptr<NativeLibrary>>;
    kept->push_back(std::move(library_));
    return;
  }
  if (linkage_ != nullptr && linkage_->ModuleDeinit != nullptr && import_table_ != nullptr &&
      import_table_->panels.fnptr != nullptr) {
    ModuleCall call(nullptr, name_.c_str(), 0, "ModuleDeinit");
    linkage_->ModuleDeinit();
  }
}

std::vector<ELEMENT_HEADER*> elements_in_drawing_order(const GAUGEHDR& gauge) { return walk_elements(gauge).order; }

} // namespace kestrin
