// The resource script reader: any text gives bitmap ids and files or one error line.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "loader/resource_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)kestrin::parse_resource_script(std::string(reinterpret_cast<const char*>(data), size), "fuzz/fuzz.rc");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
