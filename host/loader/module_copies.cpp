// The folder is made on first use as kestrin-modules-<process>-<random> and
// holds an owner file that the workbench keeps locked while it lives; a
// folder whose owner file nobody holds belonged to a workbench that is gone.
#include "module_copies.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string_view>

#include "gauge_module.h"

#if defined(_WIN32)
#include <windows.h>

#include <cwchar>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "kestrin-modules-";
constexpr const char* kOwner = "owner";

#if defined(_WIN32)
using Native = wchar_t;
#else
using Native = char;
#endif

// Paths the crash report removes, kept where a fault handler can read them.
struct CrashPaths {
  Native folder[1024] = {};
  Native owner[1100] = {};
  Native last_copy[1400] = {}; // the copy written last, before it is mapped
};
CrashPaths crash_paths;
#if defined(_WIN32)
HANDLE owner_handle = INVALID_HANDLE_VALUE;
#endif

void keep(Native* into, std::size_t room, const fs::path& path) {
  const auto& s = path.native();
  const std::size_t n = s.size() < room - 1 ? s.size() : 0; // too long to keep: not removed by the handler
  std::memcpy(into, s.c_str(), n * sizeof(Native));
  into[n] = 0;
}

// Whether the folder's owner is gone; if so its owner file can be taken.
bool owner_gone(const fs::path& folder) {
  const fs::path owner = folder / kOwner;
#if defined(_WIN32)
  // The owner holds its file open without sharing: it cannot be deleted while the owner lives.
  return DeleteFileW(owner.c_str()) != 0;
#else
  const int fd = open(owner.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false; // still being made, or not one of ours
  const bool gone = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return gone;
#endif
}

void sweep_folders_of_workbenches_gone(const fs::path& temp) {
  std::error_code ec;
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0 || name.ends_with(".making") || !it->is_directory(ec)) continue;
    if (owner_gone(it->path())) fs::remove_all(it->path(), ec);
  }
}

class Folder {
public:
  Folder() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) throw LoadError("no temporary folder for the workbench's module copies: " + ec.message());
    sweep_folders_of_workbenches_gone(temp);
    std::random_device random;
    char tag[40];
#if defined(_WIN32)
    std::snprintf(tag, sizeof tag, "%lu-%08x", GetCurrentProcessId(), random());
#else
    std::snprintf(tag, sizeof tag, "%ld-%08x", static_cast<long>(getpid()), random());
#endif
    dir_ = temp / (std::string(kPrefix) + tag);
#if defined(_WIN32)
    if (!fs::create_directory(dir_, ec)) throw LoadError("cannot make the folder " + dir_.string() + ": " + ec.message());
    owner_ = CreateFileW((dir_ / kOwner).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (owner_ == INVALID_HANDLE_VALUE) throw LoadError("cannot make the folder " + dir_.string());
    owner_handle = owner_;
#else
    // Made under another name and renamed once its owner file is locked, so
    // that no other workbench ever sees it unowned.
    const fs::path making = dir_.string() + ".making";
    if (!fs::create_directory(making, ec)) throw LoadError("cannot make the folder " + dir_.string() + ": " + ec.message());
    owner_ = open((making / kOwner).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (owner_ >= 0 && owner_ < 3) {
      // Never in the place of a closed standard stream, where the program's output would land in it.
      const int moved = fcntl(owner_, F_DUPFD_CLOEXEC, 3);
      close(owner_);
      owner_ = moved;
    }
    if (owner_ < 0 || flock(owner_, LOCK_EX | LOCK_NB) != 0) throw LoadError("cannot make the folder " + dir_.string());
    fs::rename(making, dir_, ec);
    if (ec) throw LoadError("cannot make the folder " + dir_.string() + ": " + ec.message());
#endif
    keep(crash_paths.folder, std::size(crash_paths.folder), dir_);
    keep(crash_paths.owner, std::size(crash_paths.owner), dir_ / kOwner);
  }

  ~Folder() {
#if defined(_WIN32)
    CloseHandle(owner_);
    owner_handle = INVALID_HANDLE_VALUE;
#else
    close(owner_);
#endif
    // A module still loaded at exit keeps its copy on Windows: the next workbench removes it.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    // A child workbench ended before it had cleared up (a trial load that said all it had to) left its folder.
    sweep_folders_of_workbenches_gone(dir_.parent_path());
  }

  fs::path next_name(const std::string& file_name) { return dir_ / (std::to_string(++count_) + "-" + file_name); }

private:
  fs::path dir_;
  unsigned count_ = 0;
#if defined(_WIN32)
  HANDLE owner_ = INVALID_HANDLE_VALUE;
#else
  int owner_ = -1;
#endif
};

Folder& folder() {
  static Folder f;
  return f;
}

} // namespace

fs::path module_copy_name(const std::string& file_name) { return folder().next_name(file_name); }

fs::path write_module_copy(const std::string& bytes, const std::string& file_name) {
  const fs::path copy = module_copy_name(file_name);
  keep(crash_paths.last_copy, std::size(crash_paths.last_copy), copy);
  std::ofstream out(copy, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::error_code ec;
    fs::remove(copy, ec);
    throw LoadError("cannot write the workbench's copy " + copy.string());
  }
  return copy;
}

void remove_module_copy(const fs::path& copy) {
  std::error_code ec;
  fs::remove(copy, ec);
}

void remove_module_copies_after_crash() {
  if (crash_paths.folder[0] == 0) return;
#if defined(_WIN32)
  // The process ends without unloading anything: each loaded copy is unmapped
  // so that its file can go. No module code runs again after this.
  // No heap here: the fault may have left it in any state.
  static wchar_t file[1400];
  const std::size_t base = wcslen(crash_paths.folder);
  if (base + 3 >= std::size(file)) return;
  wcscpy(file, crash_paths.folder);
  wcscpy(file + base, L"\\*");
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(file, &found);
  if (owner_handle != INVALID_HANDLE_VALUE) CloseHandle(owner_handle);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || base + 2 + wcslen(found.cFileName) >= std::size(file))
        continue;
      wcscpy(file + base + 1, found.cFileName);
      if (HMODULE loaded = GetModuleHandleW(file)) UnmapViewOfFile(loaded);
      DeleteFileW(file);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(crash_paths.folder);
#else
  // Copies are removed as soon as they are mapped: at most the last one is still there.
  if (crash_paths.last_copy[0] != 0) unlink(crash_paths.last_copy);
  unlink(crash_paths.owner);
  rmdir(crash_paths.folder);
#endif
}

} // namespace kestrin
