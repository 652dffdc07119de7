#include "row_deflater.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <zlib.h>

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
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                             193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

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

// How many bytes from p on equal those distance before, at most limit.
std::size_t run_length(const std::uint8_t* p, std::size_t distance, std::size_t limit) {
  const std::uint8_t* q = p - distance;
  std::size_t n = 0;
  while (n + 8 <= limit) {
    std::uint64_t a, b;
    std::memcpy(&a, p + n, 8);
    std::memcpy(&b, q + n, 8);
    if (a != b) return n + static_cast<std::size_t>(__builtin_ctzll(a ^ b) / 8); // little-endian: the first byte is the low one
    n += 8;
  }
  while (n < limit && p[n] == q[n]) ++n;
  return n;
}

} // namespace

RowDeflater::RowDeflater(std::size_t row_bytes, std::size_t pixel_bytes)
    : row_bytes_(row_bytes), pixel_bytes_(pixel_bytes), rows_(2 * row_bytes) {
  pixel_code_ = distance_code(pixel_bytes);
  row_code_ = distance_code(std::min(row_bytes, kMaxDistance));
  out_ = std::string("\x78\x01", 2); // deflate, 32K window; the check bits make it a multiple of 31
  put(0b011, 3);                     // the last block, fixed codes
}

void RowDeflater::put(std::uint64_t bits, int count) {
  bits_ |= bits << bit_count_;
  bit_count_ += count;
  if (bit_count_ < 32) return;
  const char bytes[4] = {static_cast<char>(bits_), static_cast<char>(bits_ >> 8), static_cast<char>(bits_ >> 16),
                         static_cast<char>(bits_ >> 24)};
  out_.append(bytes, 4);
  bits_ >>= 32;
  bit_count_ -= 32;
}

void RowDeflater::literal(std::uint8_t byte) {
  const Code& c = kTables.literal[byte];
  put(c.bits, c.count);
}

void RowDeflater::match(std::size_t length, std::size_t distance) {
  const Code& l = kTables.length[length];
  put(l.bits, l.count);
  const auto& d = distance == pixel_bytes_ ? pixel_code_ : row_code_;
  put(d.bits, d.count);
}

void RowDeflater::add_row(const std::uint8_t* row) {
  std::memcpy(rows_.data() + row_bytes_, row, row_bytes_);
  adler_ = static_cast<std::uint32_t>(adler32(adler_, row, static_cast<uInt>(row_bytes_)));
  const std::uint8_t* p = rows_.data() + row_bytes_;
  const bool up = !first_row_ && row_bytes_ <= kMaxDistance;
  for (std::size_t i = 0; i < row_bytes_;) {
    const std::size_t limit = std::min(kMaxMatch, row_bytes_ - i);
    const std::size_t back = (i >= pixel_bytes_ || !first_row_) ? run_length(p + i, pixel_bytes_, limit) : 0;
    const std::size_t above = up ? run_length(p + i, row_bytes_, limit) : 0;
    const std::size_t length = std::max(back, above);
    if (length < kMinMatch) {
      literal(p[i++]);
      continue;
    }
    match(length, back >= above ? pixel_bytes_ : row_bytes_);
    i += length;
  }
  std::memcpy(rows_.data(), p, row_bytes_);
  first_row_ = false;
}

std::string RowDeflater::finish() {
  put(0, 7); // end of block: symbol 256, seven zero bits
  while (bit_count_ > 0) {
    out_.push_back(static_cast<char>(bits_));
    bits_ >>= 8;
    bit_count_ = std::max(bit_count_ - 8, 0);
  }
  for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<char>(adler_ >> shift));
  return std::move(out_);
}

} // namespace kestrin::render
