// A gauge module loaded the way the panel system loads it.
//
// Loading checks the file's structure, opens the shared library from the
// workbench's own copy of it (module_copies.h), finds Linkage and
// ImportTable, checks the module and gauge header versions, writes the
// panel-service table into ImportTable and only then calls ModuleInit.
// Unloading calls ModuleDeinit. Bitmaps are found by numeric id: in the
// module's own resources on Windows; on Linux through the resource script
// beside the author's file, read whole when the module is loaded, so that the
// module and its bitmaps are of one build. A module that crashed is never
// called again: not even ModuleDeinit, and it stays mapped until the
// workbench ends. Where crashes are contained, so is one in ModuleDeinit:
// that module too stays mapped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "element_kinds.h"
#include "gauge_records.h"
#include "module_file.h"
#include "module_image.h"
#include "record_check.h"
#include "panel_services.h"

namespace kestrin {

// Every loader failure, as one line that names the module.
class LoadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The operating system's side: a library, its symbols and its bitmaps.
class NativeLibrary {
public:
  virtual ~NativeLibrary() = default;
  virtual void* symbol(const char* name) const = 0;
  virtual std::optional<std::vector<std::uint8_t>> bitmap(int id) const = 0; // packed DIB
  virtual std::vector<int> bitmap_ids() const = 0;
  virtual void* resource_handle() const = 0;
  // Where the library lies in memory.
  virtual ModuleImage image() const = 0;
};

// Opens the library from a copy of the file's bytes, or throws LoadError.
std::unique_ptr<NativeLibrary> open_native_library(const ModuleFile& file);

// The file suffix of modules on this platform.
extern const char* const kModuleSuffix;

class GaugeModule {
public:
  static std::unique_ptr<GaugeModule> load(const std::filesystem::path& path, PANEL_SERVICE* service_table);
  static std::unique_ptr<GaugeModule> load(const ModuleFile& file, PANEL_SERVICE* service_table);
  // Every fault the load would refuse the library for (it refuses the first),
  // read from a copy opened for the purpose and calling nothing in it; throws
  // LoadError when the system loader cannot open it.
  static std::vector<RecordFault> contract_faults(const ModuleFile& file);
  ~GaugeModule();
  GaugeModule(const GaugeModule&) = delete;
  GaugeModule& operator=(const GaugeModule&) = delete;

  const std::string& name() const { return name_; }
  const std::filesystem::path& path() const { return path_; }
  MODULE_LINKAGE& linkage() const { return *linkage_; }
  IMPORT_TABLE& import_table() const { return *import_table_; }
  GAUGEHDR& gauge() const { return *linkage_->gauges[0]; }
  std::optional<std::vector<std::uint8_t>> bitmap(int id) const { return library_->bitmap(id); }
  std::vector<int> bitmap_ids() const { return library_->bitmap_ids(); }
  void* resource_handle() const { return library_->resource_handle(); }
  // Where the module lies in memory: every record read from it must lie inside.
  ModuleImage image() const { return library_->image(); }

  // A crash in the module's code: nothing of it is called again.
  void mark_crashed() { crashed_ = true; }
  bool crashed() const { return crashed_; }

private:
  GaugeModule() = default;
  bool crashed_ = false;
  std::string name_;
  std::filesystem::path path_;
  std::unique_ptr<NativeLibrary> library_;
  MODULE_LINKAGE* linkage_ = nullptr;
  IMPORT_TABLE* import_table_ = nullptr;
};

// The elements of a gauge in drawing order: each element, then its children.
// A chain that loops or runs deeper than a gauge could is cut off.
std::vector<ELEMENT_HEADER*> elements_in_drawing_order(const GAUGEHDR& gauge);

} // namespace kestrin
