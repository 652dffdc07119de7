// Writes a canvas as an 8-bit palettised Windows bitmap, the form the panel
// system loads from a module's resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace artwork {

// The file's bytes. Pure black is always palette index 0. A picture with more
// than 256 colours has its rarest shading colours merged into their nearest
// neighbours; key colours are never merged.
std::vector<std::uint8_t> encode_bmp8(const Canvas& canvas);

} // namespace artwork
