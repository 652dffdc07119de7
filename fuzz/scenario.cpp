// The scenario reader: any text gives a scenario or one error line.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "script/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)kestrin::parse_scenario(std::string(reinterpret_cast<const char*>(data), size), "fuzz/scenario.json");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
