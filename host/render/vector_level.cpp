/*
 * Finds the processor's best vector level, lets KESTRIN_VECTORS lower it, and keeps both answers
 * in function statics. The first call settles them, so changing the variable later has no effect.
 */
#include "vector_level.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace kestrin::render {

namespace {

VectorLevel detect() {
#if defined(__SSE2__) && defined(__GNUC__)
  // Tested from the most capable down. The last return needs no test, because this branch is built
  // only when the compiler may already use SSE2.
  if (__builtin_cpu_supports("avx2")) return VectorLevel::avx2;
  if (__builtin_cpu_supports("ssse3")) return VectorLevel::ssse3;
  return VectorLevel::sse2;
#else
  return VectorLevel::scalar;
#endif
}

VectorLevel chosen() {
  VectorLevel level = processor_vector_level();
  // The variable can only lower the level: avx2 on an ssse3 processor, or an unknown word, changes
  // nothing. The comparison relies on the enum's ascending order.
  if (const char* limit = std::getenv("KESTRIN_VECTORS"))
    for (VectorLevel l : {VectorLevel::scalar, VectorLevel::sse2, VectorLevel::ssse3, VectorLevel::avx2})
      if (std::strcmp(limit, vector_level_name(l)) == 0 && l < level) level = l;
  return level;
}

} // namespace

VectorLevel processor_vector_level() {
  static const VectorLevel level = detect();
  return level;
}

VectorLevel vector_level() {
  static const VectorLevel level = chosen();
  return level;
}

bool processor_has_carry_less_multiply() {
#if defined(__SSE2__) && defined(__GNUC__)
  static const bool has = __builtin_cpu_supports("pclmul");
  return has;
#else
  return false;
#endif
}

bool carry_less_multiply() { return processor_has_carry_less_multiply() && vector_level() >= VectorLevel::ssse3; }

const char* vector_level_name(VectorLevel level) {
  switch (level) {
  case VectorLevel::scalar: return "scalar";
  case VectorLevel::sse2: return "sse2";
  case VectorLevel::ssse3: return "ssse3";
  case VectorLevel::avx2: return "avx2";
  }
  return "scalar";
}

} // namespace kestrin::render
