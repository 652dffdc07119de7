#include "compositor.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kestrin::render {

namespace {

constexpr std::int64_t kOne = 65536; // one texel in 16.16
// A picture drawn at less than 1/8192 of its size shows nothing; refusing it
// keeps every texel step within 32-bit fixed point.
constexpr double kMaxTexelStep = 8192.0;

// std::llround without the library call, for the magnitudes a draw meets
// (below 2^62): halves away from zero. x minus its truncation is exact.
inline std::int64_t round_half_away(double x) {
  const auto t = static_cast<std::int64_t>(x);
  const double f = x - static_cast<double>(t);
  return t + (f >= 0.5 ? 1 : 0) - (f <= -0.5 ? 1 : 0);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { // b > 0
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// The k in [0, n) for which start + k * step lies in [lo, hi]; false if none.
bool steps_within(std::int64_t start, std::int64_t step, std::int64_t lo, std::int64_t hi, std::int64_t& k0,
                  std::int64_t& k1) {
  if (step == 0) return start >= lo && start <= hi;
  if (step > 0) {
    k0 = std::max(k0, ceil_div(lo - start, step));
    k1 = std::min(k1, floor_div(hi - start, step));
  } else {
    k0 = std::max(k0, ceil_div(start - hi, -step));
    k1 = std::min(k1, floor_div(start - lo, -step));
  }
  return k0 <= k1;
}

inline Pixel bilinear_scalar(const Pixel* p, int stride, unsigned fx, unsigned fy) {
  const Pixel p00 = p[0], p10 = p[1], p01 = p[stride], p11 = p[stride + 1];
  Pixel out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const unsigned c00 = (p00 >> shift) & 0xFF, c10 = (p10 >> shift) & 0xFF;
    const unsigned c01 = (p01 >> shift) & 0xFF, c11 = (p11 >> shift) & 0xFF;
    const unsigned top = (c00 * (256 - fx) + c10 * fx) >> 8;
    const unsigned bottom = (c01 * (256 - fx) + c11 * fx) >> 8;
    out |= ((top * (256 - fy) + bottom * fy) >> 8) << shift;
  }
  return out;
}

} // namespace

namespace {

} // namespace

Pixel over(Pixel dst, Pixel src) { return over_pixel(dst, src); }

void draw_picture(const Target& target, const Picture& picture, int x, int y) {
  const Rect area = target.gauge_clip().intersect(Rect::sized(x, y, picture.width(), picture.height()));
  for (int gy = area.y0; gy < area.y1; ++gy) {
    const Pixel* src = picture.image.row(gy - y);
    Pixel* dst = target.image->row(gy + target.origin_y) + target.origin_x;
    for (const Span& s : picture.opaque.row(gy - y)) {
      const int a = std::max(s.x0 + x, area.x0), b = std::min(s.x1 + x, area.x1);
      if (a < b) std::memcpy(dst + a, src + (a - x), static_cast<std::size_t>(b - a) * sizeof(Pixel));
    }
  }
}

void draw_picture_through_window(const Target& target, const Picture& picture, int x, int y, const SpanRows& window,
                                 int window_x, int window_y) {
  const Rect area = target.gauge_clip()
                        .intersect(Rect::sized(x, y, picture.width(), picture.height()))
                        .intersect(Rect{window_x, window_y, window_x + (1 << 20), window_y + window.height()});
  for (int gy = area.y0; gy < area.y1; ++gy) {
    const Pixel* src = picture.image.row(gy - y);
    Pixel* dst = target.image->row(gy + target.origin_y) + target.origin_x;
    const auto runs = picture.opaque.row(gy - y);
    for (const Span& w : window.row(gy - window_y)) {
      const int wa = std::max(w.x0 + window_x, area.x0), wb = std::min(w.x1 + window_x, area.x1);
      if (wa >= wb) continue;
      for (const Span& s : runs) {
        const int a = std::max(s.x0 + x, wa), b = std::min(s.x1 + x, wb);
        if (a < b) std::memcpy(dst + a, src + (a - x), static_cast<std::size_t>(b - a) * sizeof(Pixel));
      }
    }
  }
}

void bilinear_row_scalar(Pixel* dst, int count, const Image& picture, std::int32_t u, std::int32_t v, std::int32_t du,
                         std::int32_t dv) {
  const Pixel* base = picture.row(0);
  const int stride = picture.stride();
  std::uint32_t uu = static_cast<std::uint32_t>(u), vv = static_cast<std::uint32_t>(v);
  for (int k = 0; k < count; ++k, uu += static_cast<std::uint32_t>(du), vv += static_cast<std::uint32_t>(dv)) {
    const std::int32_t su = static_cast<std::int32_t>(uu), sv = static_cast<std::int32_t>(vv);
    const Pixel* p = base + static_cast<std::ptrdiff_t>(sv >> 16) * stride + (su >> 16);
    if ((p[0] | p[1] | p[stride] | p[stride + 1]) == 0) continue;
    // Among four equal texels the sample is that texel, as the arithmetic would give.
    const bool flat = p[0] == p[1] && p[0] == p[stride] && p[0] == p[stride + 1];
    const Pixel s = flat ? p[0] : bilinear_scalar(p, stride, (su >> 8) & 0xFF, (sv >> 8) & 0xFF);
    dst[k] = over_pixel(dst[k], s);
  }
}

void texel_row(Pixel* dst, int count, const Image& picture, std::int32_t u, std::int32_t v, std::int32_t du,
               std::int32_t dv) {
  const int stride = picture.stride();
  const Pixel* p = picture.row(0) + static_cast<std::ptrdiff_t>(v >> 16) * stride + (u >> 16);
  const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(dv >> 16) * stride + (du >> 16);
  int k = 0;
#if defined(__SSE2__)
  // Four at a time where all four are opaque (a copy) or all transparent (nothing to do).
  for (; k + 4 <= count; k += 4, p += 4 * step) {
    const __m128i four = _mm_setr_epi32(static_cast<int>(p[0]), static_cast<int>(p[step]), static_cast<int>(p[2 * step]),
                                        static_cast<int>(p[3 * step]));
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_srli_epi32(four, 24), _mm_set1_epi32(0xFF)));
    if (opaque == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), four);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, _mm_setzero_si128())) == 0xFFFF) continue;
    for (int i = 0; i < 4; ++i) {
      const Pixel s = p[i * step];
      if (alpha(s) == 255) dst[k + i] = s;
      else if (s != 0) dst[k + i] = over_pixel(dst[k + i], s);
    }
  }
#endif
  for (; k < count; ++k, p += step) {
    const Pixel s = *p;
    if (alpha(s) == 255) dst[k] = s;
    else if (s != 0) dst[k] = over_pixel(dst[k], s);
  }
}

#if defined(__SSE2__)
namespace {

// Per fraction f (0..255): the horizontal weights of a texel pair in 16-bit
// lanes, four of 256 - f for the left texel and four of f for the right, and
// the vertical weight f four times. Looked up, not built, in the inner loop.
struct WeightTables {
  alignas(16) std::uint16_t horizontal[256][8];
  alignas(16) std::uint16_t vertical[256][4];
};
constexpr WeightTables make_weight_tables() {
  WeightTables t{};
  for (int f = 0; f < 256; ++f)
    for (int lane = 0; lane < 4; ++lane) {
      t.horizontal[f][lane] = static_cast<std::uint16_t>(256 - f);
      t.horizontal[f][lane + 4] = static_cast<std::uint16_t>(f);
      t.vertical[f][lane] = static_cast<std::uint16_t>(f);
    }
  return t;
}
constexpr WeightTables kWeights = make_weight_tables();

// Two bilinear samples, a and b, as 16-bit lanes [a.rgba, b.rgba]; null when all eight texels are transparent.
inline bool sample_pair(const Pixel* base, int stride, std::int32_t ua, std::int32_t va, std::int32_t ub, std::int32_t vb,
                        __m128i& out) {
  const __m128i zero = _mm_setzero_si128();
  const Pixel* pa = base + static_cast<std::ptrdiff_t>(va >> 16) * stride + (ua >> 16);
  const Pixel* pb = base + static_cast<std::ptrdiff_t>(vb >> 16) * stride + (ub >> 16);
  const __m128i a_top8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa));
  const __m128i a_bot8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + stride));
  const __m128i b_top8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb));
  const __m128i b_bot8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + stride));
  const __m128i any = _mm_or_si128(_mm_or_si128(a_top8, a_bot8), _mm_or_si128(b_top8, b_bot8));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) return false;

  const __m128i wxa = _mm_load_si128(reinterpret_cast<const __m128i*>(kWeights.horizontal[(ua >> 8) & 0xFF]));
  const __m128i wxb = _mm_load_si128(reinterpret_cast<const __m128i*>(kWeights.horizontal[(ub >> 8) & 0xFF]));
  const __m128i at = _mm_mullo_epi16(_mm_unpacklo_epi8(a_top8, zero), wxa);
  const __m128i ab = _mm_mullo_epi16(_mm_unpacklo_epi8(a_bot8, zero), wxa);
  const __m128i bt = _mm_mullo_epi16(_mm_unpacklo_epi8(b_top8, zero), wxb);
  const __m128i bb = _mm_mullo_epi16(_mm_unpacklo_epi8(b_bot8, zero), wxb);
  // [a's row, b's row], left and right added
  const __m128i top = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(at, bt), _mm_unpackhi_epi64(at, bt)), 8);
  const __m128i bottom = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(ab, bb), _mm_unpackhi_epi64(ab, bb)), 8);
  const __m128i wy1 =
      _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kWeights.vertical[(va >> 8) & 0xFF])),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kWeights.vertical[(vb >> 8) & 0xFF])));
  const __m128i wy0 = _mm_sub_epi16(_mm_set1_epi16(256), wy1);
  out = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, wy0), _mm_mullo_epi16(bottom, wy1)), 8);
  return true;
}

// s (16-bit lanes of two premultiplied pixels) over the two 16-bit-laned pixels d, packed to bytes.
inline __m128i over_pair(__m128i s, __m128i d8) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i dw = _mm_unpacklo_epi8(d8, zero);
  const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
  __m128i x = _mm_add_epi16(_mm_mullo_epi16(dw, _mm_sub_epi16(_mm_set1_epi16(255), a)), _mm_set1_epi16(128));
  x = _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
  return _mm_packus_epi16(_mm_add_epi16(s, x), zero);
}

} // namespace

// Whether the four texels [t00 t10 t01 t11] of a sample are one colour; then the sample is that colour.
inline bool flat(__m128i texels) {
  return _mm_movemask_epi8(_mm_cmpeq_epi32(texels, _mm_shuffle_epi32(texels, 0))) == 0xFFFF;
}

void bilinear_row_sse2(Pixel* dst, int count, const Image& picture, std::int32_t u, std::int32_t v, std::int32_t du,
                       std::int32_t dv) {
  const Pixel* base = picture.row(0);
  const int stride = picture.stride();
  const __m128i zero = _mm_setzero_si128();
  std::uint32_t uu = static_cast<std::uint32_t>(u), vv = static_cast<std::uint32_t>(v);
  const std::uint32_t sdu = static_cast<std::uint32_t>(du), sdv = static_cast<std::uint32_t>(dv);
  int k = 0;
  for (; k + 1 < count; k += 2, uu += 2 * sdu, vv += 2 * sdv) {
    const auto ua = static_cast<std::int32_t>(uu), va = static_cast<std::int32_t>(vv);
    const auto ub = static_cast<std::int32_t>(uu + sdu), vb = static_cast<std::int32_t>(vv + sdv);
    Pixel* d = dst + k;
    // Most of a picture is flat colour: a sample among four equal texels is that texel, exactly
    // what the arithmetic below would give.
    const Pixel* pa = base + static_cast<std::ptrdiff_t>(va >> 16) * stride + (ua >> 16);
    const Pixel* pb = base + static_cast<std::ptrdiff_t>(vb >> 16) * stride + (ub >> 16);
    const __m128i ta = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + stride)));
    const __m128i tb = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + stride)));
    if (flat(ta) && flat(tb)) {
      const __m128i two = _mm_unpacklo_epi32(ta, tb); // [a, b, ...]
      const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(two, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
      if ((opaque & 0x88) == 0x88) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), two); // both opaque: they replace what is there
      } else if ((_mm_movemask_epi8(_mm_cmpeq_epi8(two, zero)) & 0xFF) != 0xFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d),
                         over_pair(_mm_unpacklo_epi8(two, zero), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d))));
      }
      continue;
    }
    __m128i s;
    if (!sample_pair(base, stride, ua, va, ub, vb, s)) continue;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), over_pair(s, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d))));
  }
  if (k < count) { // the odd last one, sampled twice and stored once
    const auto ua = static_cast<std::int32_t>(uu), va = static_cast<std::int32_t>(vv);
    __m128i s;
    if (sample_pair(base, stride, ua, va, ua, va, s))
      dst[k] = static_cast<Pixel>(_mm_cvtsi128_si32(over_pair(s, _mm_cvtsi32_si128(static_cast<int>(dst[k])))));
  }
}

bool processor_has_avx2() { return processor_vector_level() >= VectorLevel::avx2; }

// The arithmetic of sample_pair and over_pair, four samples across the two
// halves of a 256-bit register: samples 0 and 1 in the low half, 2 and 3 in
// the high one. The arithmetic alone gives flat samples to the byte (among
// four equal texels the weights give that texel; an opaque sample replaces
// what is there, a transparent one leaves it), so one test for all four
// settles the common case, and a mixed four is not split up.
__attribute__((target("avx2"))) void bilinear_row_avx2(Pixel* dst, int count, const Image& picture, std::int32_t u,
                                                       std::int32_t v, std::int32_t du, std::int32_t dv) {
  const Pixel* base = picture.row(0);
  const int stride = picture.stride();
  const __m256i zero = _mm256_setzero_si256();
  const __m256i w256 = _mm256_set1_epi16(256), w255 = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
  const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i row_step = _mm_set1_epi32(stride);
  __m128i uu = _mm_add_epi32(_mm_set1_epi32(u), _mm_mullo_epi32(steps, _mm_set1_epi32(du)));
  __m128i vv = _mm_add_epi32(_mm_set1_epi32(v), _mm_mullo_epi32(steps, _mm_set1_epi32(dv)));
  const __m128i du4 = _mm_set1_epi32(static_cast<std::int32_t>(4u * static_cast<std::uint32_t>(du)));
  const __m128i dv4 = _mm_set1_epi32(static_cast<std::int32_t>(4u * static_cast<std::uint32_t>(dv)));
  // Per 128-bit half: which sample's fraction fills the half (horizontal) or each quarter (vertical).
  const __m256i left_of = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2), right_of = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  const __m256i rows_of = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  int k = 0;
  for (; k + 4 <= count; k += 4, uu = _mm_add_epi32(uu, du4), vv = _mm_add_epi32(vv, dv4)) {
    const __m128i at = _mm_add_epi32(_mm_mullo_epi32(_mm_srai_epi32(vv, 16), row_step), _mm_srai_epi32(uu, 16));
    // [t00 t10] of each sample, and [t01 t11] below: plain loads, which are
    // quicker than a gather on many processors.
    alignas(16) std::int32_t offset[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), at);
    auto pair = [&](int i, int below) {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + offset[i] + below));
    };
    const __m256i top8 = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(pair(0, 0), pair(1, 0))),
                                                 _mm_unpacklo_epi64(pair(2, 0), pair(3, 0)), 1);
    const __m256i bottom8 =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(pair(0, stride), pair(1, stride))),
                                _mm_unpacklo_epi64(pair(2, stride), pair(3, stride)), 1);
    Pixel* d = dst + k;
    // Four flat samples (each among four equal texels) are their texels: an
    // opaque four replaces what is there, a transparent four leaves it. One
    // test for the four, taken in long runs across a picture's flat colour.
    const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32(top8, bottom8),
                                          _mm256_cmpeq_epi32(top8, _mm256_shuffle_epi32(top8, 0xB1)));
    if (_mm256_movemask_epi8(same) == -1) {
      const __m128i texels = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(top8, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
      const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_srli_epi32(texels, 24), _mm_set1_epi32(0xFF)));
      if (opaque == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), texels);
        continue;
      }
      if (_mm_testz_si128(texels, texels)) continue;
    }
    // Fractions in every 16-bit lane of a 32-bit lane.
    const __m128i fx4 = _mm_and_si128(_mm_srli_epi32(uu, 8), _mm_set1_epi32(0xFF));
    const __m128i fy4 = _mm_and_si128(_mm_srli_epi32(vv, 8), _mm_set1_epi32(0xFF));
    const __m256i fxs = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_or_si128(fx4, _mm_slli_epi32(fx4, 16))),
                                                _mm_or_si128(fx4, _mm_slli_epi32(fx4, 16)), 1);
    const __m256i fys = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_or_si128(fy4, _mm_slli_epi32(fy4, 16))),
                                                _mm_or_si128(fy4, _mm_slli_epi32(fy4, 16)), 1);
    const __m256i f_even = _mm256_permutevar8x32_epi32(fxs, left_of);  // samples 0 and 2
    const __m256i f_odd = _mm256_permutevar8x32_epi32(fxs, right_of);  // samples 1 and 3
    const __m256i w_even = _mm256_blend_epi16(_mm256_sub_epi16(w256, f_even), f_even, 0xF0);
    const __m256i w_odd = _mm256_blend_epi16(_mm256_sub_epi16(w256, f_odd), f_odd, 0xF0);
    const __m256i wy1 = _mm256_permutevar8x32_epi32(fys, rows_of);
    const __m256i wy0 = _mm256_sub_epi16(w256, wy1);

    const __m256i te = _mm256_mullo_epi16(_mm256_unpacklo_epi8(top8, zero), w_even);
    const __m256i to = _mm256_mullo_epi16(_mm256_unpackhi_epi8(top8, zero), w_odd);
    const __m256i be = _mm256_mullo_epi16(_mm256_unpacklo_epi8(bottom8, zero), w_even);
    const __m256i bo = _mm256_mullo_epi16(_mm256_unpackhi_epi8(bottom8, zero), w_odd);
    // [s0 s1 | s2 s3], left and right added
    const __m256i top = _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(te, to), _mm256_unpackhi_epi64(te, to)), 8);
    const __m256i bottom =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(be, bo), _mm256_unpackhi_epi64(be, bo)), 8);
    const __m256i s = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(top, wy0), _mm256_mullo_epi16(bottom, wy1)), 8);

    const __m256i dw = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(dw, _mm256_sub_epi16(w255, a)), half);
    x = _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_add_epi16(s, x), zero), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(packed));
  }
  if (k < count) {
    const auto tu = static_cast<std::uint32_t>(u) + static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(du);
    const auto tv = static_cast<std::uint32_t>(v) + static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(dv);
    // The SSE2 code after this one must not find the upper halves of the registers in use: on many
    // processors every SSE instruction would then pay for them, long after this row.
    _mm256_zeroupper();
    bilinear_row_sse2(dst + k, count - k, picture, static_cast<std::int32_t>(tu), static_cast<std::int32_t>(tv), du, dv);
  }
}
#endif

void draw_mapped(const Target& target, const Image& picture, const Rect& content, const Affine& picture_to_gauge,
                 const SpanRows* window, int window_x, int window_y) {
  const Rect c = content.intersect(picture.bounds());
  if (c.empty()) return;
  const Affine inv = picture_to_gauge.inverse();
  for (double c : {inv.xx, inv.xy, inv.yx, inv.yy, inv.x0, inv.y0})
    if (!std::isfinite(c)) return;
  for (double c : {inv.xx, inv.xy, inv.yx, inv.yy})
    if (std::abs(c) > kMaxTexelStep) return;

  // Where the content's texels (and the transparent ring of texels around it) can reach.
  Affine content_to_gauge = picture_to_gauge;
  content_to_gauge.x0 = picture_to_gauge.map_x(c.x0, c.y0);
  content_to_gauge.y0 = picture_to_gauge.map_y(c.x0, c.y0);
  const Rect reach = content_to_gauge.bounds_of(c.width(), c.height());
  Rect area = target.gauge_clip().intersect(Rect{reach.x0 - 1, reach.y0 - 1, reach.x1 + 1, reach.y1 + 1});
  if (window) area = area.intersect(Rect{area.x0, window_y, area.x1, window_y + window->height()});
  if (area.empty()) return;

  // Samples whose four texels all lie outside the content draw nothing.
  const std::int64_t u_lo = static_cast<std::int64_t>(c.x0 - 1) * kOne, u_hi = static_cast<std::int64_t>(c.x1) * kOne - 1;
  const std::int64_t v_lo = static_cast<std::int64_t>(c.y0 - 1) * kOne, v_hi = static_cast<std::int64_t>(c.y1) * kOne - 1;
  const std::int64_t du = round_half_away(inv.xx * kOne), dv = round_half_away(inv.yx * kOne);

  const VectorLevel vectors = vector_level();
  const bool on_texels = ((du | dv) & 0xFFFF) == 0;
  auto sample_span = [&](int gy, int xa, int xb) {
    const double sx = inv.xx * (xa + 0.5) + inv.xy * (gy + 0.5) + inv.x0 - 0.5;
    const double sy = inv.yx * (xa + 0.5) + inv.yy * (gy + 0.5) + inv.y0 - 0.5;
    if (std::abs(sx) > 1e9 || std::abs(sy) > 1e9) return; // nowhere near the picture
    const std::int64_t u0 = round_half_away(sx * kOne), v0 = round_half_away(sy * kOne);
    std::int64_t k0 = 0, k1 = xb - xa - 1;
    if (!steps_within(u0, du, u_lo, u_hi, k0, k1) || !steps_within(v0, dv, v_lo, v_hi, k0, k1)) return;
    Pixel* dst = target.image->row(gy + target.origin_y) + target.origin_x + xa + k0;
    const auto u = static_cast<std::int32_t>(u0 + k0 * du), v = static_cast<std::int32_t>(v0 + k0 * dv);
    const int n = static_cast<int>(k1 - k0 + 1);
    if (on_texels && ((u | v) & 0xFFFF) == 0) {
      texel_row(dst, n, picture, u, v, static_cast<std::int32_t>(du), static_cast<std::int32_t>(dv));
      return;
    }
#if defined(__SSE2__)
    if (vectors == VectorLevel::avx2)
      return bilinear_row_avx2(dst, n, picture, u, v, static_cast<std::int32_t>(du), static_cast<std::int32_t>(dv));
    if (vectors != VectorLevel::scalar)
      return bilinear_row_sse2(dst, n, picture, u, v, static_cast<std::int32_t>(du), static_cast<std::int32_t>(dv));
#endif
    bilinear_row_scalar(dst, n, picture, u, v, static_cast<std::int32_t>(du), static_cast<std::int32_t>(dv));
  };

  for (int gy = area.y0; gy < area.y1; ++gy) {
    if (!window) {
      sample_span(gy, area.x0, area.x1);
      continue;
    }
    for (const Span& s : window->row(gy - window_y)) {
      const int a = std::max(s.x0 + window_x, area.x0), b = std::min(s.x1 + window_x, area.x1);
      if (a < b) sample_span(gy, a, b);
    }
  }
}

void draw_coverage(const Target& target, const std::uint8_t* coverage, int width, int height, int stride, int x, int y,
                   Pixel colour) {
  const Rect area = target.gauge_clip().intersect(Rect::sized(x, y, width, height));
  for (int gy = area.y0; gy < area.y1; ++gy) {
    const std::uint8_t* c = coverage + static_cast<std::ptrdiff_t>(gy - y) * stride - x;
    Pixel* dst = target.image->row(gy + target.origin_y) + target.origin_x;
    for (int gx = area.x0; gx < area.x1; ++gx) {
      const unsigned a = c[gx];
      if (a == 0) continue;
      if (a == 255 && alpha(colour) == 255) {
        dst[gx] = colour;
        continue;
      }
      const Pixel src = scale_pair(colour & 0x00FF00FFu, a) | (scale_pair((colour >> 8) & 0x00FF00FFu, a) << 8);
      dst[gx] = over_pixel(dst[gx], src);
    }
  }
}

void draw_frame(const Target& target, const Rect& r, Pixel colour) {
  if (r.empty()) return;
  auto paint = [&](const Rect& line) {
    const Rect area = target.gauge_clip().intersect(line);
    for (int gy = area.y0; gy < area.y1; ++gy) {
      Pixel* dst = target.image->row(gy + target.origin_y) + target.origin_x;
      for (int gx = area.x0; gx < area.x1; ++gx) dst[gx] = over_pixel(dst[gx], colour);
    }
  };
  paint({r.x0, r.y0, r.x1, r.y0 + 1});
  if (r.height() > 1) paint({r.x0, r.y1 - 1, r.x1, r.y1});
  paint({r.x0, r.y0 + 1, r.x0 + 1, r.y1 - 1});
  if (r.width() > 1) paint({r.x1 - 1, r.y0 + 1, r.x1, r.y1 - 1});
}

} // namespace kestrin::render
