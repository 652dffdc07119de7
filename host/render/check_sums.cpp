#include "check_sums.h"

#include <array>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kestrin::render {

namespace {

constexpr std::uint32_t kAdlerBase = 65521;
// The most bytes whose sums cannot overflow 32 bits before they are reduced,
// as zlib counts them, rounded down to whole 32-byte blocks.
constexpr std::size_t kAdlerRun = 5536;

std::uint32_t adler32_scalar(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (n > 0) {
    std::size_t k = n < kAdlerRun ? n : kAdlerRun;
    n -= k;
    for (; k >= 4; k -= 4, p += 4) {
      a += p[0], b += a;
      a += p[1], b += a;
      a += p[2], b += a;
      a += p[3], b += a;
    }
    for (; k > 0; --k) a += *p++, b += a;
    a %= kAdlerBase;
    b %= kAdlerBase;
  }
  return b << 16 | a;
}

#if defined(__SSE2__)

// Each vector path sums whole blocks of W bytes and leaves the rest to the
// plain one. Over a run of blocks: b gains a for every byte, each byte
// weighted by how many bytes it stands before the run's end, and a the
// bytes' sum. Within a block the weights are W..1; the blocks before one
// add W times their sum for every block after them, kept as the running sum
// of a's partial sums (ab).
template <std::size_t W, typename Blocks>
std::uint32_t adler32_blocks(std::uint32_t adler, const std::uint8_t* p, std::size_t n, Blocks blocks) {
  std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (n >= W) {
    const std::size_t run = (n < kAdlerRun ? n : kAdlerRun) / W * W;
    std::uint64_t sum = 0, ab = 0, weighted = 0;
    blocks(p, run / W, sum, ab, weighted);
    b = static_cast<std::uint32_t>((b + static_cast<std::uint64_t>(a) * run + ab * W + weighted) % kAdlerBase);
    a = static_cast<std::uint32_t>((a + sum) % kAdlerBase);
    p += run;
    n -= run;
  }
  return adler32_scalar(b << 16 | a, p, n);
}

std::uint64_t lanes_sum(__m128i v) { // four 32-bit lanes
  alignas(16) std::uint32_t l[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
  return static_cast<std::uint64_t>(l[0]) + l[1] + l[2] + l[3];
}

std::uint32_t adler32_sse2(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  return adler32_blocks<16>(
      adler, p, n,
      [](const std::uint8_t* q, std::size_t count, std::uint64_t& sum, std::uint64_t& ab, std::uint64_t& weighted) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i high = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9), low = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
        __m128i vs = zero, vab = zero, vw = zero;
        for (std::size_t i = 0; i < count; ++i, q += 16) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
          vab = _mm_add_epi32(vab, vs);
          vs = _mm_add_epi32(vs, _mm_sad_epu8(v, zero));
          vw = _mm_add_epi32(vw, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), high));
          vw = _mm_add_epi32(vw, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), low));
        }
        sum = lanes_sum(vs), ab = lanes_sum(vab), weighted = lanes_sum(vw);
      });
}

__attribute__((target("ssse3"))) std::uint32_t adler32_ssse3(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  return adler32_blocks<16>(
      adler, p, n,
      [](const std::uint8_t* q, std::size_t count, std::uint64_t& sum, std::uint64_t& ab, std::uint64_t& weighted)
          __attribute__((target("ssse3"))) {
            const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
            const __m128i weights = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
            __m128i vs = zero, vab = zero, vw = zero;
            for (std::size_t i = 0; i < count; ++i, q += 16) {
              const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
              vab = _mm_add_epi32(vab, vs);
              vs = _mm_add_epi32(vs, _mm_sad_epu8(v, zero));
              vw = _mm_add_epi32(vw, _mm_madd_epi16(_mm_maddubs_epi16(v, weights), ones));
            }
            sum = lanes_sum(vs), ab = lanes_sum(vab), weighted = lanes_sum(vw);
          });
}

__attribute__((target("avx2"))) std::uint64_t lanes_sum(__m256i v) {
  return lanes_sum(_mm256_castsi256_si128(v)) + lanes_sum(_mm256_extracti128_si256(v, 1));
}

// Two 32-byte halves a block, so the sums' additions run side by side.
__attribute__((target("avx2"))) std::uint32_t adler32_avx2(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  const std::uint32_t sum = adler32_blocks<64>(
      adler, p, n,
      [](const std::uint8_t* q, std::size_t count, std::uint64_t& sum, std::uint64_t& ab, std::uint64_t& weighted)
          __attribute__((target("avx2"))) {
            const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(1);
            const __m256i first = _mm256_setr_epi8(64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47,
                                                   46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33);
            const __m256i second = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                                    14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
            __m256i vs = zero, vab = zero, vw0 = zero, vw1 = zero;
            for (std::size_t i = 0; i < count; ++i, q += 64) {
              const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
              const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
              vab = _mm256_add_epi32(vab, vs);
              vs = _mm256_add_epi32(vs, _mm256_add_epi32(_mm256_sad_epu8(v0, zero), _mm256_sad_epu8(v1, zero)));
              vw0 = _mm256_add_epi32(vw0, _mm256_madd_epi16(_mm256_maddubs_epi16(v0, first), ones));
              vw1 = _mm256_add_epi32(vw1, _mm256_madd_epi16(_mm256_maddubs_epi16(v1, second), ones));
            }
            sum = lanes_sum(vs), ab = lanes_sum(vab), weighted = lanes_sum(_mm256_add_epi32(vw0, vw1));
          });
  _mm256_zeroupper();
  return sum;
}

#endif

// The reflected CRC-32 of zlib and PNG (polynomial 0xEDB88320), a byte at a time.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = make_crc_table();

// On the CRC's inner value (the complement of the sum zlib reports).
std::uint32_t crc32_bytes(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
  for (; n > 0; --n) c = kCrcTable[(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c;
}

#if defined(__SSE2__)

// Folding: four 128-bit lanes carried across 64 bytes at a time by
// carry-less products with x^(512±64) mod P, folded into one lane, then
// reduced to 32 bits (Barrett). n is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse2"))) std::uint32_t crc32_folded(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
  const __m128i k1k2 = _mm_set_epi32(0x00000001, 0xC6E41596, 0x00000001, 0x54442BD4);
  const __m128i k3k4 = _mm_set_epi32(0x00000000, 0xCCAA009E, 0x00000001, 0x751997D0);
  const __m128i k5 = _mm_set_epi32(0, 0, 0x00000001, 0x63CD6124);
  const __m128i poly_mu = _mm_set_epi32(0x00000001, 0xF7011641, 0x00000001, 0xDB710641);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  auto load = [](const std::uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  auto fold = [](__m128i x, __m128i k, __m128i next) __attribute__((target("pclmul,sse2"))) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
  };
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64, n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    x1 = fold(x1, k1k2, load(p));
    x2 = fold(x2, k1k2, load(p + 16));
    x3 = fold(x3, k1k2, load(p + 32));
    x4 = fold(x4, k1k2, load(p + 48));
  }
  x1 = fold(fold(fold(x1, k3k4, x2), k3k4, x3), k3k4, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = fold(x1, k3k4, load(p));
  // 128 bits to 64, then to 32 (each adds 32 zero bits to the message), then Barrett's reduction.
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(k3k4, x1, 0x01), _mm_srli_si128(x1, 8));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), _mm_srli_si128(x1, 4));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly_mu, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly_mu, 0x00);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(t, x1), 4)));
}

#endif

} // namespace

std::uint32_t update_adler32_at(VectorLevel level, std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
  switch (level) {
#if defined(__SSE2__)
  case VectorLevel::avx2: return adler32_avx2(adler, data, size);
  case VectorLevel::ssse3: return adler32_ssse3(adler, data, size);
  case VectorLevel::sse2: return adler32_sse2(adler, data, size);
#endif
  default: return adler32_scalar(adler, data, size);
  }
}

std::uint32_t update_adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
  return update_adler32_at(vector_level(), adler, data, size);
}

std::uint32_t update_crc32_at(bool carry_less, std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  std::uint32_t c = ~crc;
#if defined(__SSE2__)
  if (carry_less && size >= 64) {
    const std::size_t whole = size / 16 * 16;
    c = crc32_folded(c, data, whole);
    data += whole, size -= whole;
  }
#else
  (void)carry_less;
#endif
  return ~crc32_bytes(c, data, size);
}

std::uint32_t update_crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  return update_crc32_at(carry_less_multiply(), crc, data, size);
}

} // namespace kestrin::render
