// Windows modules: LoadLibrary of the workbench's copy (a loaded file cannot
// be replaced on Windows: the author's stays free for the next build),
// bitmaps from the module's own resources, and the module's sound import
// pointed at the workbench's recorder.
#include <windows.h>

#include <cstring>

#include "crash_report.h"
#include "gauge_module.h"
#include "module_copies.h"
#include "service_table.h"

namespace kestrin {

const char* const kModuleSuffix = ".gau";

namespace {

std::string last_error_text(DWORD code) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                 reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s = text ? text : ("error " + std::to_string(code));
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
  return s;
}

// The workbench records the click sounds instead of playing them: the
// module's import of PlaySoundA is bent to the recorder.
void redirect_sound_import(HMODULE module) {
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name != 0; ++imp) {
    if (_stricmp(reinterpret_cast<char*>(base + imp->Name), "WINMM.dll") != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char*>(by_name->Name), "PlaySoundA") != 0) continue;
      DWORD old = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(&kestrin_play_sound);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
    }
  }
}

BOOL CALLBACK collect_bitmap_id(HMODULE, LPCSTR, LPSTR name, LONG_PTR ids) {
  if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<int>*>(ids)->push_back(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
  return TRUE;
}

class Win32Library : public NativeLibrary {
public:
  Win32Library(HMODULE module, std::filesystem::path copy) : module_(module), copy_(std::move(copy)) {}
  ~Win32Library() override {
    FreeLibrary(module_);
    remove_module_copy(copy_);
  }

  void* symbol(const char* name) const override { return reinterpret_cast<void*>(GetProcAddress(module_, name)); }

  std::optional<std::vector<std::uint8_t>> bitmap(int id) const override {
    HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    if (found == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(module_, found);
    const DWORD size = SizeofResource(module_, found);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    if (bytes == nullptr) return std::nullopt;
    return std::vector<std::uint8_t>(bytes, bytes + size);
  }

  std::vector<int> bitmap_ids() const override {
    std::vector<int> ids;
    EnumResourceNamesA(module_, MAKEINTRESOURCEA(2), collect_bitmap_id, reinterpret_cast<LONG_PTR>(&ids));
    return ids;
  }

  void* resource_handle() const override { return module_; }

  ModuleImage image() const override {
    // The PE image as mapped: from its base, SizeOfImage bytes.
    auto* base = reinterpret_cast<BYTE*>(module_);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto begin = reinterpret_cast<std::uintptr_t>(base);
    return ModuleImage({{begin, begin + nt->OptionalHeader.SizeOfImage}});
  }

private:
  HMODULE module_;
  std::filesystem::path copy_;
};

} // namespace

std::unique_ptr<NativeLibrary> open_native_library(const ModuleFile& file) {
  const std::string name = file.path.stem().string();
  const std::filesystem::path copy = write_module_copy(file.bytes, file.path.filename().string());
  // No error dialog boxes for a file that is not a module; the DLLs it
  // imports are looked for beside the author's file too, as they were before the copy.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetDllDirectoryW(std::filesystem::absolute(file.path).parent_path().wstring().c_str());
  HMODULE module = nullptr;
  {
    ModuleCall call(nullptr, name.c_str(), 0, "loading");
    module = LoadLibraryExW(copy.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  const DWORD error = GetLastError();
  SetDllDirectoryW(nullptr);
  SetErrorMode(previous);
  if (module == nullptr) {
    remove_module_copy(copy);
    // The system loader ends a crash in the module's start-up code (its
    // entry routine, its static constructors) as a failed load: said as the
    // crash it was, in the words of every other.
    if (error == ERROR_NOACCESS || error == ERROR_STACK_OVERFLOW) {
      const ModuleCrash crash{"", name, 0, "loading", error == ERROR_NOACCESS ? "a bad memory access" : "a stack overflow"};
      crash_met(crash); // where crashes are not contained, the workbench stops here as after any other
      throw LoadError(crash.line());
    }
    std::string why = error == ERROR_BAD_EXE_FORMAT ? "not a 32-bit Windows module" : last_error_text(error);
    throw LoadError(file.path.string() + ": cannot load: " + why);
  }
  redirect_sound_import(module);
  return std::make_unique<Win32Library>(module, copy);
}

} // namespace kestrin
