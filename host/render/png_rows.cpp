/*
 * Converts rows of premultiplied pixels to the bytes of a PNG row and marks in bit masks which
 * pixels equal the one before and the one above. The functions at the end choose a path by
 * VectorLevel; the vector paths work in blocks of four or eight pixels and leave the remainder to
 * plain code. The RGB form drops alpha and so also tells whether the row was opaque, while the
 * RGBA form divides partly covered pixels back to straight colour. Apart from a constant table
 * nothing is kept between calls, so rows can be converted independently.
 */
#include "png_rows.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kestrin::render {

namespace {

// 2^32 / a, rounded up past it: a quotient n / a of any n below 2^16 is
// (n * r) >> 32 exactly (the error, under n / 2^32, never reaches 1 / a).
constexpr std::array<std::uint64_t, 256> make_reciprocals() {
  std::array<std::uint64_t, 256> r{};
  // The 1 added matters when a divides n. For 6 / 3 the entry is 1431655766, and 6 times it,
  // shifted down 32 bits, gives 2; with 1431655765 it would give 1. Entry 0 stays 0, and the
  // callers do not divide by an alpha of 0.
  for (std::uint64_t a = 1; a < 256; ++a) r[a] = (std::uint64_t{1} << 32) / a + 1;
  return r;
}
constexpr std::array<std::uint64_t, 256> kReciprocal = make_reciprocals();

// One pixel of partial cover divided back to straight colour, rounded to
// the nearest: (c * 255 + a / 2) / a, at most 255.
void straighten(std::uint8_t* o, unsigned a) {
  for (int c = 0; c < 3; ++c) {
    // At most 255 * 255 + 127 = 65152 for the alphas passed here, within the 2^16 the reciprocals
    // are exact for. A channel of 64 at alpha 128 gives 16384, and so 128.
    const std::uint64_t n = o[c] * 255u + a / 2;
    // The limit matters when a channel exceeds its alpha: 130 at alpha 128 gives 259, which the
    // cast alone would wrap to 3.
    o[c] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (n * kReciprocal[a]) >> 32));
  }
}

void straight_row_scalar(const Pixel* in, int width, std::uint8_t* out) {
  // Copies alpha along with the colours; straighten then changes three bytes of a pixel in place
  // and leaves the fourth.
  std::memcpy(out, in, static_cast<std::size_t>(width) * sizeof(Pixel));
  for (int x = 0; x < width; ++x) {
    const unsigned a = alpha(in[x]);
    if (a != 255 && a != 0) straighten(out + 4 * x, a);
  }
}

// Equal premultiplied pixels are equal straight ones too.
void pixel_masks_scalar(const Pixel* in, const Pixel* above, int width, std::uint64_t* left, std::uint64_t* up) {
  for (int x0 = 0; x0 < width; x0 += 64) {
    std::uint64_t l = 0, u = 0;
    for (int x = x0; x < std::min(x0 + 64, width); ++x) {
      // At x = 0 this reads in[-1], the border pixel, which must be readable.
      l |= static_cast<std::uint64_t>(in[x] == in[x - 1]) << (x - x0);
      u |= static_cast<std::uint64_t>(in[x] == above[x]) << (x - x0);
    }
    // Whole words are stored, so bits past the width are 0 here: at width 70 the second word uses
    // its low six bits.
    left[x0 / 64] = l, up[x0 / 64] = u;
  }
}

// R, G, B of each pixel; whether all are opaque.
bool rgb_bytes(const Pixel* in, int width, std::uint8_t* out) {
  // The low bytes start at 0 and stay so; one alpha below 255 clears a top bit and brings the
  // result under 0xFF000000. A width of 0 gives true, which the vector paths need when no pixels
  // remain.
  Pixel all = 0xFF000000u;
  for (int x = 0; x < width; ++x) { // four bytes stored, the fourth overwritten by the next pixel
    // The last pixel writes one byte past the row: two pixels fill bytes 0 to 6 of a six-byte row.
    std::memcpy(out + 3 * x, &in[x], 4);
    all &= in[x];
  }
  return all >= 0xFF000000u;
}

#if defined(__SSE2__)
// The vector paths store the masks a byte (eight pixels) at a time, the
// bytes of little-endian words; the pixels after the last whole eight, from
// x (a multiple of eight) on, here.
void mask_tail(const Pixel* in, const Pixel* above, int x, int width, std::uint64_t* left, std::uint64_t* up) {
  std::uint8_t l = 0, u = 0;
  for (int k = x; k < width; ++k) {
    l = static_cast<std::uint8_t>(l | (in[k] == in[k - 1]) << (k - x));
    u = static_cast<std::uint8_t>(u | (in[k] == above[k]) << (k - x));
  }
  // With no pixels left nothing is stored, since at width 64 byte 8 would already belong to the
  // next word. Bytes of the last word after this one keep their old contents, so a reader must
  // ignore bits past the width, as RowDeflater::add_row does by clearing them.
  if (x < width) reinterpret_cast<std::uint8_t*>(left)[x / 8] = l, reinterpret_cast<std::uint8_t*>(up)[x / 8] = u;
}

void straight_row_sse2(const Pixel* in, int width, std::uint8_t* out) {
  const __m128i full = _mm_set1_epi32(255), none = _mm_setzero_si128();
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), v);
    const __m128i a = _mm_srli_epi32(v, 24);
    // 0xFFFF means that each of the four alphas is 0 or 255, so the copy just stored is already
    // right.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(a, full), _mm_cmpeq_epi32(a, none))) == 0xFFFF) continue;
    for (int k = x; k < x + 4; ++k)
      if (const unsigned pa = alpha(in[k]); pa != 255 && pa != 0) straighten(out + 4 * k, pa);
  }
  // Takes the last three pixels at most.
  straight_row_scalar(in + x, width - x, out + 4 * x);
}

void pixel_masks_sse2(const Pixel* in, const Pixel* above, int width, std::uint64_t* left, std::uint64_t* up) {
  auto* l = reinterpret_cast<std::uint8_t*>(left);
  auto* u = reinterpret_cast<std::uint8_t*>(up);
  auto load = [](const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto bits = [](__m128i a, __m128i b) { return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))); };
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i c0 = load(in + x), c1 = load(in + x + 4);
    // Loading one pixel earlier lines each pixel up with its left neighbour. Each comparison gives
    // four bits and the second four move up: pixel 5 is lane 1 of c1, so it lands in bit 5.
    l[x / 8] = static_cast<std::uint8_t>(bits(c0, load(in + x - 1)) | bits(c1, load(in + x + 3)) << 4);
    u[x / 8] = static_cast<std::uint8_t>(bits(c0, load(above + x)) | bits(c1, load(above + x + 4)) << 4);
  }
  mask_tail(in, above, x, width, left, up);
}

__attribute__((target("ssse3"))) bool rgb_row_ssse3(const Pixel* in, const Pixel* above, int width, std::uint8_t* out,
                                                    std::uint64_t* left, std::uint64_t* up) {
  // Picks the three colour bytes of each pixel and skips the fourth; -1 writes a zero.
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  auto* l = reinterpret_cast<std::uint8_t*>(left);
  auto* u = reinterpret_cast<std::uint8_t*>(up);
  auto load = [](const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto bits = [](__m128i a, __m128i b) { return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))); };
  // The running AND of the pixels in each lane; a lane's top byte remains 255 only while its
  // alphas have been 255.
  __m128i all = _mm_set1_epi32(-1);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i c0 = load(in + x), c1 = load(in + x + 4);
    all = _mm_and_si128(all, _mm_and_si128(c0, c1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(c0, pack));
    // Starts at byte 12, over the four zeros the first store left. Its own four zeros fall past
    // the block's 24 bytes, where the next block, the tail or the slack takes them.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 12), _mm_shuffle_epi8(c1, pack));
    l[x / 8] = static_cast<std::uint8_t>(bits(c0, load(in + x - 1)) | bits(c1, load(in + x + 3)) << 4);
    u[x / 8] = static_cast<std::uint8_t>(bits(c0, load(above + x)) | bits(c1, load(above + x + 4)) << 4);
  }
  const bool opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(all, 24), _mm_set1_epi32(255))) == 0xFFFF;
  mask_tail(in, above, x, width, left, up);
  // rgb_bytes stands first so that the tail's bytes are written whatever opaque holds; the other
  // way round, && would skip them.
  return rgb_bytes(in + x, width - x, out + 3 * x) && opaque;
}

// The target attribute lets this one function use AVX2 in a build for lesser processors, so it may
// be called only where the processor has it.
__attribute__((target("avx2"))) void straight_row_avx2(const Pixel* in, int width, std::uint8_t* out) {
  const __m256i full = _mm256_set1_epi32(255), none = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), v);
    const __m256i a = _mm256_srli_epi32(v, 24);
    // All 32 mask bits set read as -1 in an int.
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi32(a, full), _mm256_cmpeq_epi32(a, none))) == -1) continue;
    for (int k = x; k < x + 8; ++k)
      if (const unsigned pa = alpha(in[k]); pa != 255 && pa != 0) straighten(out + 4 * k, pa);
  }
  // Clears the upper register halves before SSE code runs, which avoids a slowdown on some
  // processors.
  _mm256_zeroupper();
  straight_row_scalar(in + x, width - x, out + 4 * x);
}

__attribute__((target("avx2"))) bool rgb_row_avx2(const Pixel* in, const Pixel* above, int width, std::uint8_t* out,
                                                  std::uint64_t* left, std::uint64_t* up) {
  // Each half packed to its first twelve bytes, then the halves put together.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10,
                                        12, 13, 14, -1, -1, -1, -1);
  // The byte shuffle cannot cross the 128-bit halves, so the packed words lie at 0 to 2 and 4 to
  // 6; this closes the gap. The last two places take word 7, which is zero.
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  auto* l = reinterpret_cast<std::uint8_t*>(left);
  auto* u = reinterpret_cast<std::uint8_t*>(up);
  __m256i all = _mm256_set1_epi32(-1);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x - 1));
    const __m256i over = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x));
    all = _mm256_and_si256(all, c);
    // Stores 32 bytes of which 24 count; the eight beyond are overwritten by later pixels or fall
    // in the slack after the row.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * x),
                        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(c, pack), join));
    l[x / 8] = static_cast<std::uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(c, before))));
    u[x / 8] = static_cast<std::uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(c, over))));
  }
  const bool opaque = _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(all, 24), _mm256_set1_epi32(255))) == -1;
  _mm256_zeroupper();
  mask_tail(in, above, x, width, left, up);
  return rgb_bytes(in + x, width - x, out + 3 * x) && opaque;
}
#endif

} // namespace

void straight_row(const Pixel* in, int width, std::uint8_t* out, VectorLevel level) {
  switch (level) {
#if defined(__SSE2__)
  case VectorLevel::avx2: return straight_row_avx2(in, width, out);
  case VectorLevel::ssse3:
  // Straightening has no separate SSSE3 path, so that level shares the SSE2 one.
  case VectorLevel::sse2: return straight_row_sse2(in, width, out);
#endif
  default: return straight_row_scalar(in, width, out);
  }
}

bool rgb_png_row(const Pixel* in, const Pixel* above, int width, std::uint8_t* out, std::uint64_t* left, std::uint64_t* up,
                 VectorLevel level) {
  switch (level) {
#if defined(__SSE2__)
  case VectorLevel::avx2: return rgb_row_avx2(in, above, width, out, left, up);
  case VectorLevel::ssse3: return rgb_row_ssse3(in, above, width, out, left, up);
  // Bytes and masks take two passes here, as SSE2 has no byte shuffle to pack the colours with.
  // The masks are filled even when the result is false.
  case VectorLevel::sse2: pixel_masks_sse2(in, above, width, left, up); return rgb_bytes(in, width, out);
#endif
  default: pixel_masks_scalar(in, above, width, left, up); return rgb_bytes(in, width, out);
  }
}

void rgba_png_row(const Pixel* in, const Pixel* above, int width, std::uint8_t* out, std::uint64_t* left, std::uint64_t* up,
                  VectorLevel level) {
  straight_row(in, width, out, level);
#if defined(__SSE2__)
  // The comparison relies on the levels being declared in rising order. The masks come from the
  // premultiplied input, not from the bytes just written to out.
  if (level >= VectorLevel::sse2) return pixel_masks_sse2(in, above, width, left, up);
#endif
  pixel_masks_scalar(in, above, width, left, up);
}

} // namespace kestrin::render
