// Linux modules: dlopen of the workbench's copy, and bitmaps from
// <dir>/<name>/<name>.rc beside the author's file, read when the module loads.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <stdexcept>

#include "crash_report.h"
#include "dib.h"
#include "files/input_file.h"
#include "gauge_module.h"
#include "module_copies.h"
#include "resource_script.h"

namespace kestrin {

const char* const kModuleSuffix = ".so";

namespace {

// Each bitmap the script names, as read when the module was loaded, or why it could not be read.
struct Bitmap {
  std::vector<std::uint8_t> packed;
  std::string error;
};

class PosixLibrary : public NativeLibrary {
public:
  PosixLibrary(void* handle, std::map<int, Bitmap> bitmaps) : handle_(handle), bitmaps_(std::move(bitmaps)) {}
  ~PosixLibrary() override { dlclose(handle_); }

  void* symbol(const char* name) const override { return dlsym(handle_, name); }

  std::optional<std::vector<std::uint8_t>> bitmap(int id) const override {
    auto it = bitmaps_.find(id);
    if (it == bitmaps_.end()) return std::nullopt;
    // A file the script names and that cannot be read is the module's fault, said in one line.
    if (!it->second.error.empty()) throw LoadError(it->second.error);
    return it->second.packed;
  }

  std::vector<int> bitmap_ids() const override {
    std::vector<int> ids;
    for (const auto& entry : bitmaps_) ids.push_back(entry.first);
    return ids;
  }

  void* resource_handle() const override { return handle_; }

  ModuleImage image() const override {
    // The loaded segments of the object whose load address dlopen gave.
    struct Search {
      ElfW(Addr) base;
      std::vector<ModuleImage::Range> ranges;
    } search{0, {}};
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return ModuleImage({{0, 0}});
    search.base = map->l_addr;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
          auto* s = static_cast<Search*>(data);
          if (info->dlpi_addr != s->base || !s->ranges.empty()) return 0;
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD) continue;
            const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
            s->ranges.push_back({begin, begin + ph.p_memsz});
          }
          return s->ranges.empty() ? 0 : 1;
        },
        &search);
    // An object not found holds nothing: every record is refused rather than trusted.
    return search.ranges.empty() ? ModuleImage({{0, 0}}) : ModuleImage(std::move(search.ranges));
  }

private:
  void* handle_;
  std::map<int, Bitmap> bitmaps_;
};

// The bitmaps of the script beside the module, read now: the module and its
// pictures are then of one build, whatever a rebuild does to the folder later.
std::map<int, Bitmap> read_bitmaps(const std::filesystem::path& module) {
  const std::string name = module.stem().string();
  const std::filesystem::path resource_dir = module.parent_path() / name;
  const std::filesystem::path script = resource_dir / (name + ".rc");
  std::map<int, Bitmap> bitmaps;
  std::error_code ec;
  if (!std::filesystem::exists(script, ec)) return bitmaps;
  for (const auto& [id, file] : read_resource_script(script)) {
    Bitmap& b = bitmaps[id];
    try {
      const std::string bytes = read_input_file(resource_dir / file, kBitmapFile);
      b.packed.assign(bytes.begin(), bytes.end());
    } catch (const std::runtime_error& e) {
      b.error = e.what();
      continue;
    }
    // The packed bitmap is the file less its file header; a file that is no
    // bitmap file is handed on as it is, for the reader to report.
    if (is_bmp_file(b.packed)) b.packed.erase(b.packed.begin(), b.packed.begin() + kBmpFileHeader);
  }
  return bitmaps;
}

} // namespace

std::unique_ptr<NativeLibrary> open_native_library(const ModuleFile& file) {
  const std::string name = file.path.stem().string();
  std::map<int, Bitmap> bitmaps = read_bitmaps(file.path);
  const std::filesystem::path copy = write_module_copy(file.bytes, file.path.filename().string());
  void* handle = nullptr;
  {
    ModuleCall call(nullptr, name.c_str(), 0, "loading");
    handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  // Mapped: the copy's name is no longer needed, and nothing is left behind.
  remove_module_copy(copy);
  if (handle == nullptr) {
    std::string why = dlerror();
    if (const auto at = why.find(copy.string()); at != std::string::npos)
      why.replace(at, copy.string().size(), file.path.string());
    throw LoadError(file.path.string() + ": cannot load: " + why);
  }
  return std::make_unique<PosixLibrary>(handle, std::move(bitmaps));
}

} // namespace kestrin
