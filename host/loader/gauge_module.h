// A gauge module loaded the way the panel system loads it.
//
// Loading opens the shared library, finds Linkage and ImportTable, checks the
// module and gauge header versions, writes the panel-service table into
// ImportTable and only then calls ModuleInit. Unloading calls ModuleDeinit.
// Bitmaps are found by numeric id: in the module's own resources on Windows,
// through the resource script beside the module on Linux.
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
#include "module_image.h"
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

// Opens the library or throws LoadError.
std::unique_ptr<NativeLibrary> open_native_library(const std::filesystem::path& path);

// The file suffix of modules on this platform.
extern const char* const kModuleSuffix;

class GaugeModule {
public:
  static std::unique_ptr<GaugeModule> load(const std::filesystem::path& path, PANEL_SERVICE* service_table);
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

private:
  GaugeModule() = default;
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
