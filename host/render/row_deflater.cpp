#include "row_deflater.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <bit>

#include "check_sums.h"

namespace kestrin::render {

namespace {

constexpr std::size_t kMinMatch = 3, kMaxMatch = 258, kMaxDistance = 32768;

using Code = RowDeflater::Code;

constexpr std::uint32_t reversed(std::uint32_t code, int count) {
  std::uint32_t r = 0;
  for (int i = 0; i < count; ++i) r |= ((code >> i) & 1u) << (count - 1 - i);
  return r;
}

// The fixed literal/length code of a symbol 0..287.
constexpr Code fixed_code(int symbol) {
  if (symbol < 144) return {reversed(0x30u + static_cast<std::uint32_t>(symbol), 8), 8};
  if (symbol < 256) return {reversed(0x190u + static_cast<std::uint32_t>(symbol - 144), 9), 9};
  if (symbol < 280) return {reversed(static_cast<std::uint32_t>(symbol - 256), 7), 7};
  return {reversed(0xC0u + static_cast<std::uint32_t>(symbol - 280), 8), 8};
}

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                             33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct Tables {
  std::array<Code, 256> literal{};
  std::array<Code, kMaxMatch + 1> length{}; // symbol and extra bits together
};
constexpr Tables make_tables() {
  Tables t{};
  for (int b = 0; b < 256; ++b) t.literal[static_cast<std::size_t>(b)] = fixed_code(b);
  for (std::size_t length = kMinMatch; length <= kMaxMatch; ++length) {
    int i = 28;
    while (kLengthBase[i] > length) --i;
    const Code symbol = fixed_code(257 + i);
    t.length[length] = {symbol.bits | (static_cast<std::uint32_t>(length - kLengthBase[i]) << symbol.count),
                        symbol.count + kLengthExtra[i]};
  }
  return t;
}
constexpr Tables kTables = make_tables();

Code distance_code(std::size_t distance) {
  int i = 29;
  while (kDistanceBase[i] > distance) --i;
  return {reversed(static_cast<std::uint32_t>(i), 5) | (static_cast<std::uint32_t>(distance - kDistanceBase[i]) << 5),
          5 + kDistanceExtra[i]};
}

// Where the starts next have a one at or after bit i: words of them, zero past the row.
inline __attribute__((always_inline)) std::size_t next_one(const std::uint64_t* m, std::size_t i, std::size_t words) {
  std::size_t w = i >> 6;
  if (const std::uint64_t x = m[w] >> (i & 63)) return i + static_cast<std::size_t>(std::countr_zero(x));
  for (++w; w < words; ++w)
    if (m[w] != 0) return w * 64 + static_cast<std::size_t>(std::countr_zero(m[w]));
  return words * 64;
}

// How many ones a mask has in a row from bit i on, up to 128 (more than a
// match takes); two words a mask past the last are zero. Without a branch:
// the runs' lengths follow no pattern.
inline __attribute__((always_inline)) std::size_t ones_from(const std::uint64_t* m, std::size_t i) {
  const std::size_t w = i >> 6, s = i & 63;
  const std::uint64_t low = m[w] >> s | (m[w + 1] << 1) << (63 - s);
  const std::uint64_t high = m[w + 1] >> s | (m[w + 2] << 1) << (63 - s);
  const auto run = static_cast<std::size_t>(std::countr_one(low));
  return run == 64 ? 64 + static_cast<std::size_t>(std::countr_one(high)) : run;
}

// Rows summed and kept side by side before the last is carried to slot 0.
constexpr std::size_t kRingRows = 4;

} // namespace

RowDeflater::RowDeflater(int width, int pixel_bytes, std::string& out, VectorLevel level)
    : width_(width), pixel_bytes_(static_cast<std::size_t>(pixel_bytes)),
      row_bytes_(static_cast<std::size_t>(width) * pixel_bytes_ + 1), level_(level), out_(out), used_(out.size()),
      longest_(kMaxMatch / pixel_bytes_), rows_((kRingRows + 1) * row_bytes_ + kRowSlack),
      left_((static_cast<std::size_t>(width) + 63) / 64 + 2), above_(left_.size()), starts_(left_.size()) {
  row_code_ = distance_code(std::min(row_bytes_, kMaxDistance));
  // A run of n pixels, its length and distance codes in one: n pixels back, n pixels a row up.
  for (int up = 0; up < 2; ++up) {
    const Code d = up ? row_code_ : distance_code(pixel_bytes_);
    auto& codes = runs_[up];
    codes.resize(longest_ + 1);
    for (std::size_t n = 1; n <= longest_; ++n) {
      const Code& l = kTables.length[std::max(n * pixel_bytes_, kMinMatch)];
      codes[n] = {l.bits | d.bits << l.count, l.count + d.count};
    }
  }
  out_.resize(used_ + 64);
  out_[used_++] = '\x78'; // deflate, 32K window; the check bits make it a multiple of 31
  out_[used_++] = '\x01';
  bits_ = 0b011, bit_count_ = 3; // the last block, fixed codes
}

void RowDeflater::add_row() {
  const std::size_t width = static_cast<std::size_t>(width_), words = (width + 63) / 64, pb = pixel_bytes_;
  std::uint64_t *left = left_.data(), *above = above_.data(), *starts = starts_.data();
  // What the masks do not say: nothing left of pixel 0 (the filter byte lies
  // between), nothing above the first row or beyond deflate's reach, nothing past the width.
  if (width % 64 != 0) {
    left[words - 1] &= (std::uint64_t{1} << (width % 64)) - 1;
    above[words - 1] &= (std::uint64_t{1} << (width % 64)) - 1;
  }
  left[0] &= ~std::uint64_t{1};
  if (first_row_ || row_bytes_ > kMaxDistance) std::fill(above, above + words, 0);
  for (std::size_t w = 0; w < words; ++w) starts[w] = left[w] | above[w];

  // Every byte a literal of nine bits at most (a match costs less a byte), and a word's store past the end;
  // the string grows by what a row may need and a little more, so little of it is cleared only to be written.
  const std::size_t most = row_bytes_ * 9 / 8 + 32;
  if (used_ + most > out_.size()) out_.resize(used_ + most + 16384);
  auto* dst = reinterpret_cast<std::uint8_t*>(out_.data()) + used_;
  std::uint64_t bits = bits_;
  unsigned count = bit_count_;
  // Whole bytes out; fewer than eight bits stay. The word stored may run past them.
  auto flush = [&] {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(dst, &bits, 8);
    } else {
      for (int k = 0; k < 8; ++k) dst[k] = static_cast<std::uint8_t>(bits >> (8 * k));
    }
    dst += count >> 3;
    bits >>= count & 56;
    count &= 7;
  };
  auto put = [&](const Code& c) {
    bits |= static_cast<std::uint64_t>(c.bits) << count;
    count += static_cast<unsigned>(c.count);
  };
  auto literals = [&](const std::uint8_t* q, std::size_t k) {
    for (; k >= 6; k -= 6, q += 6) { // 7 + 6 * 9 bits fit the word
      for (int j = 0; j < 6; ++j) put(kTables.literal[q[j]]);
      flush();
    }
    for (; k > 0; --k) put(kTables.literal[*q++]);
    flush();
  };
  auto match = [&](std::size_t length, const Code& distance) {
    put(kTables.length[length]);
    put(distance);
    flush();
  };

  const std::uint8_t* p = row();
  std::size_t x = 0;
  // The filter byte, 0 as the one above it: a match one row up takes it along with the pixels after.
  if (above[0] & 1) {
    x = std::min(ones_from(above, 0), (kMaxMatch - 1) / pb);
    match(1 + x * pb, row_code_);
  } else {
    literals(p, 1);
  }
  for (;;) {
    const std::size_t j = std::min(next_one(starts, x, words), width);
    literals(p + 1 + x * pb, (j - x) * pb);
    if (j == width) break;
    const std::size_t back = ones_from(left, j), up = ones_from(above, j);
    const std::size_t run = std::min(std::max(back, up), longest_);
    put(runs_[back >= up ? 0 : 1][run]);
    flush();
    x = j + run;
  }
  bits_ = bits, bit_count_ = count;
  used_ = static_cast<std::size_t>(dst - reinterpret_cast<std::uint8_t*>(out_.data()));

  if (++slot_ > kRingRows) {
    sum_rows(slot_);
    std::memcpy(rows_.data(), rows_.data() + kRingRows * row_bytes_, row_bytes_);
    slot_ = 1;
  }
  first_row_ = false;
}

void RowDeflater::sum_rows(std::size_t end_slot) {
  adler_ = update_adler32_at(level_, adler_, rows_.data() + row_bytes_, (end_slot - 1) * row_bytes_);
}

void RowDeflater::finish() {
  sum_rows(slot_);
  slot_ = 1;
  bit_count_ += 7; // end of block: symbol 256, seven zero bits
  out_.resize(std::max(out_.size(), used_ + 16));
  for (; bit_count_ > 0; bit_count_ = bit_count_ > 8 ? bit_count_ - 8 : 0, bits_ >>= 8)
    out_[used_++] = static_cast<char>(bits_);
  for (int shift = 24; shift >= 0; shift -= 8) out_[used_++] = static_cast<char>(adler_ >> shift);
  out_.resize(used_);
}

} // namespace kestrin::render
