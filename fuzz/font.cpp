// Font loading: any bytes given as a font are refused with a reason, or
// draw every character at a readout's size and at the largest size, kerned.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrin::render;
  auto face = Face::from_bytes(std::vector<unsigned char>(data, data + size), "fuzz.ttf");
  if (!face) return 0;
  static Image image(64, 32);
  const Target target{&image, 0, 0, image.bounds()};
  std::string every(255, ' ');
  for (int c = 1; c < 256; ++c) every[c - 1] = static_cast<char>(c);
  face->draw(target, every, 0, 0, 24, 0xffffffffu);
  (void)face->advance(every, 24);
  // The largest size, on a few characters: the glyph pictures a font's claims make there are bounded.
  face->draw(target, std::string_view(every).substr(47, 12), 0, 0, 512, 0xffffffffu);
  return 0;
}
