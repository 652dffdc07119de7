// The bitmap decoder: a module's bitmap file, its file header taken off,
// decoded to pixels; whatever the bytes, a picture or a reason.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "loader/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  (void)kestrin::decode_dib(bytes);
  auto dib = kestrin::dib_from_bmp_file(bytes);
  if (auto* packed = std::get_if<std::vector<std::uint8_t>>(&dib)) (void)kestrin::decode_dib(*packed);
  return 0;
}
