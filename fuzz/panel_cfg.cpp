// The panel.cfg reader: any text gives a layout or one error line.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "panel/panel_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)kestrin::parse_panel_cfg(std::string(reinterpret_cast<const char*>(data), size), "fuzz.cfg");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
