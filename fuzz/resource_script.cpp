// The resource script reader: any text gives bitmap ids and files or one error line.
// An include of "ids.h" reads a small header of ids; any other is a system header.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "loader/resource_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kestrin::IncludeReader header = [](const std::filesystem::path& file) -> std::optional<std::string> {
    if (file.filename() == "ids.h")
      return "#ifndef IDS_H\n#define IDS_H\n#define IDB_FACE 256\n#define IDB_NEEDLE (IDB_FACE + 1)\n#endif\n";
    return std::nullopt;
  };
  try {
    (void)kestrin::parse_resource_script(std::string(reinterpret_cast<const char*>(data), size), "fuzz/fuzz.rc", header);
  } catch (const std::runtime_error&) {}
  return 0;
}
