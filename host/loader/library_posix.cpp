// Linux modules: dlopen, and bitmaps from <dir>/<name>/<name>.rc beside the module.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <stdexcept>

#include "dib.h"
#include "files/input_file.h"
#include "gauge_module.h"
#include "resource_script.h"

namespace kestrin {

const char* const kModuleSuffix = ".so";

namespace {

class PosixLibrary : public NativeLibrary {
public:
  PosixLibrary(void* handle, std::filesystem::path resource_dir, std::map<int, std::filesystem::path> bitmaps)
      : handle_(handle), resource_dir_(std::move(resource_dir)), bitmaps_(std::move(bitmaps)) {}
  ~PosixLibrary() override { dlclose(handle_); }

  void* symbol(const char* name) const override { return dlsym(handle_, name); }

  std::optional<std::vector<std::uint8_t>> bitmap(int id) const override {
    auto it = bitmaps_.find(id);
    if (it == bitmaps_.end()) return std::nullopt;
    std::vector<std::uint8_t> file;
    try {
      const std::string bytes = read_input_file(resource_dir_ / it->second, kBitmapFile);
      file.assign(bytes.begin(), bytes.end());
    } catch (const std::runtime_error& e) {
      // A file the script names and that cannot be read is the module's fault, said in one line.
      throw LoadError(e.what());
    }
    // The packed bitmap is the file less its file header, dropped in place; a
    // file that is no bitmap file is handed on as it is, for the reader to report.
    if (is_bmp_file(file)) file.erase(file.begin(), file.begin() + kBmpFileHeader);
    return file;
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
  std::filesystem::path resource_dir_;
  std::map<int, std::filesystem::path> bitmaps_;
};

} // namespace

std::unique_ptr<NativeLibrary> open_native_library(const std::filesystem::path& path) {
  const std::string name = path.stem().string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw LoadError(path.string() + ": no such module file");
  // dlopen searches the library path for a name without a slash: a file in
  // the current folder is named by its absolute path.
  void* handle = dlopen(std::filesystem::absolute(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::string why = dlerror();
    if (why.find("invalid ELF header") != std::string::npos || why.find("too short") != std::string::npos)
      why = "not a shared library";
    else if (why.find("wrong ELF class") != std::string::npos)
      why = "a shared library for another machine (" + why.substr(why.rfind(':') + 2) + ")";
    throw LoadError(path.string() + ": cannot load: " + why);
  }
  const std::filesystem::path resource_dir = path.parent_path() / name;
  const std::filesystem::path script = resource_dir / (name + ".rc");
  std::map<int, std::filesystem::path> bitmaps;
  try {
    if (std::filesystem::exists(script)) bitmaps = read_resource_script(script);
  } catch (...) {
    dlclose(handle);
    throw;
  }
  return std::make_unique<PosixLibrary>(handle, resource_dir, std::move(bitmaps));
}

} // namespace kestrin
