// The check sums of a PNG file: Adler-32 over a zlib stream's data and
// CRC-32 over each chunk, the numbers zlib gives. Each has a plain path and
// vector ones (the level as vector_level() allows: SSE2, SSSE3 or AVX2 for
// the Adler sum, carry-less multiplication for the CRC); all give the same
// sum. The sums go on from the one given: start Adler-32 at 1, CRC-32 at 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vector_level.h"

namespace kestrin::render {

std::uint32_t update_adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size);
std::uint32_t update_crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// One path each, whatever the processor: only for a level it has.
std::uint32_t update_adler32_at(VectorLevel level, std::uint32_t adler, const std::uint8_t* data, std::size_t size);
std::uint32_t update_crc32_at(bool carry_less, std::uint32_t crc, const std::uint8_t* data, std::size_t size);

} // namespace kestrin::render
