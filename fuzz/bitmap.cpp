// The bitmap decoder: a module's bitmap file, its file header taken off,
// decoded to pixels, and read the way drawing reads it (keyed and split as a
// mask straight from the packed bytes); whatever the bytes, a picture or a
// reason.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "loader/dib.h"
#include "render/pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  (void)kestrin::decode_dib(bytes);
  auto dib = kestrin::dib_from_bmp_file(bytes);
  auto* packed = std::get_if<std::vector<std::uint8_t>>(&dib);
  if (packed == nullptr) return 0;
  (void)kestrin::decode_dib(*packed);
  kestrin::render::BitmapSet set;
  if (set.add_packed("fuzz", 256, *packed, {})) {
    (void)set.picture(256);
    (void)set.mask(256);
  }
  return 0;
}
