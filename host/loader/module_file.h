// A module file as the workbench takes it: read whole once, and its
// structure checked before the system loader maps a byte of it.
//
// A half-written or truncated module (a rebuild caught in the middle, the
// first kilobytes of a good one) must be refused with one line, never mapped:
// the system loader trusts the file's headers, and a loaded segment that
// runs past the end of the file is a bad memory access the moment anything
// reads it. So the headers are checked here: for an ELF shared library its
// header, its program header table and every segment the loader maps or
// reads; for a PE module its headers and every section's raw data.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

struct ModuleFile {
  std::filesystem::path path; // the author's file: the module's name, its resources and every message come from it
  std::string bytes;          // what was read from it, once; the module is loaded from these
};

// Reads the file and checks its structure for this platform; throws LoadError
// "PATH: cannot load: ..." naming what is wrong.
ModuleFile read_module_file(const std::filesystem::path& path);

// What keeps the bytes from being a shared library or a Windows module, or
// nullopt when the system loader may map them. Each checks its own format,
// whatever the platform.
std::optional<std::string> elf_problem(std::string_view bytes);
std::optional<std::string> pe_problem(std::string_view bytes);

// The check for this platform's modules; a module of the other platform is named as such.
std::optional<std::string> module_file_problem(std::string_view bytes);

} // namespace kestrin
