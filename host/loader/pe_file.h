// A Windows module's file read for what lint checks before anything loads
// it: the machine it is built for, whether it is a DLL, the names it exports
// and the DLLs it imports (and delay-loads), read from the file's own
// headers, export and import directories. Every offset is tested against the
// file; a directory that cannot be read is a one-line reason, never a read
// past the bytes. Both workbenches read it, so the Linux one can check a
// .gau it cannot load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrin {

struct PeModule {
  std::uint16_t machine = 0; // 0x14C i386, 0x8664 x86-64
  bool dll = false;
  bool wide = false;                    // PE32+, a 64-bit module
  std::string library_name;             // the name in its export directory ("KESTRIN.gau")
  std::vector<std::string> exports;     // by name
  std::vector<std::string> imports;     // the DLLs it imports from, as it names them
  std::vector<std::string> delay_loads; // and those it loads on first use
};

// From bytes whose headers pe_problem (module_file.h) accepted.
std::variant<PeModule, std::string> read_pe_module(std::string_view bytes);

// A DLL every Windows installation has, so a module may import it: the
// system's own (KERNEL32, USER32, GDI32, WINMM, msvcrt, ...), in any letter case.
bool is_system_dll(std::string_view name);

} // namespace kestrin
