// The check sums of the PNG writer on every path the processor offers give
// zlib's numbers: lengths on either side of each vector's width and of the
// run the Adler sums reduce after, starts off a vector boundary, sums carried
// on from one call to the next, and bytes of 255 throughout (the largest
// sums, where an overflow would show).
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "render/check_sums.h"

namespace kestrin::render::testing {
namespace {

std::vector<VectorLevel> levels_here() {
  std::vector<VectorLevel> levels;
  for (VectorLevel l : {VectorLevel::scalar, VectorLevel::sse2, VectorLevel::ssse3, VectorLevel::avx2})
    if (l <= processor_vector_level()) levels.push_back(l);
  return levels;
}

TEST(CheckSums, EveryPathGivesZlibsSums) {
  std::mt19937 random(23);
  std::vector<std::uint8_t> noise(70000), full(70000, 255);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  const std::size_t lengths[] = {0,  1,   15,  16,  17,   31,   32,   33,   63,   64,    65,    79,
                                 80, 127, 128, 129, 5535, 5536, 5537, 5552, 5553, 11072, 11200, 69990};
  for (const auto* bytes : {&noise, &full})
    for (const std::size_t n : lengths)
      for (const std::size_t start : {0, 1, 7}) {
        const std::uint8_t* p = bytes->data() + start;
        const auto adler = static_cast<std::uint32_t>(adler32(1, p, static_cast<uInt>(n)));
        const auto crc = static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(n)));
        const std::string what = std::string(bytes == &full ? "255s" : "noise") + ", " + std::to_string(n) + " bytes from " +
                                 std::to_string(start);
        for (VectorLevel l : levels_here())
          EXPECT_EQ(update_adler32_at(l, 1, p, n), adler) << vector_level_name(l) << ", " << what;
        EXPECT_EQ(update_crc32_at(false, 0, p, n), crc) << "by table, " << what;
        if (processor_has_carry_less_multiply()) {
          EXPECT_EQ(update_crc32_at(true, 0, p, n), crc) << "carry-less, " << what;
        }
      }
}

TEST(CheckSums, ASumGoesOnFromTheOneGiven) {
  std::vector<std::uint8_t> bytes(9000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 300);
  const auto adler = static_cast<std::uint32_t>(adler32(1, bytes.data(), static_cast<uInt>(bytes.size())));
  const auto crc = static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  for (const std::size_t cut : {0, 1, 100, 2701, 5552, 8999}) {
    const std::uint8_t* rest = bytes.data() + cut;
    const std::size_t after = bytes.size() - cut;
    for (VectorLevel l : levels_here())
      EXPECT_EQ(update_adler32_at(l, update_adler32_at(l, 1, bytes.data(), cut), rest, after), adler)
          << vector_level_name(l) << ", cut at " << cut;
    for (const bool carry_less : {false, processor_has_carry_less_multiply()})
      EXPECT_EQ(update_crc32_at(carry_less, update_crc32_at(carry_less, 0, bytes.data(), cut), rest, after), crc)
          << (carry_less ? "carry-less" : "by table") << ", cut at " << cut;
  }
}

} // namespace
} // namespace kestrin::render::testing
