// Which vector instructions the picture code may use: the most the processor
// has, found once, or fewer where KESTRIN_VECTORS says (scalar, sse2, ssse3,
// avx2), so a build can be checked on each of its paths. Every path gives
// the same bytes.
#pragma once

namespace kestrin::render {

enum class VectorLevel { scalar, sse2, ssse3, avx2 };

// The level the processor offers, whatever KESTRIN_VECTORS says.
VectorLevel processor_vector_level();
// The level the picture code uses.
VectorLevel vector_level();
// Carry-less multiplication (for the check sum of PNG chunks): whether the
// processor has it, and whether it is used (the level allows more than SSE2).
bool processor_has_carry_less_multiply();
bool carry_less_multiply();

const char* vector_level_name(VectorLevel level);

} // namespace kestrin::render
