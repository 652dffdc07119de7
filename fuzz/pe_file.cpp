// A Windows module's file as lint reads it on both workbenches, before
// anything loads it: its headers checked, then its machine, exports and
// imports read; whatever the bytes, a module's names or a reason.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loader/module_file.h"
#include "loader/pe_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (kestrin::pe_problem(bytes)) return 0;
  auto read = kestrin::read_pe_module(bytes);
  if (auto* pe = std::get_if<kestrin::PeModule>(&read))
    for (const auto& dll : pe->imports) (void)kestrin::is_system_dll(dll);
  return 0;
}
