/*
 * Changes only the calling thread's MXCSR register; enabling ORs two bits in, so rounding mode and
 * exception masks survive.
 */
#include "platform/fp_control.h"

#include <xmmintrin.h>

namespace {

constexpr std::uint32_t kFlushToZero = 1u << 15;
constexpr std::uint32_t kDenormalsAreZero = 1u << 6;

}  // namespace

void EnableFlushDenormalsToZero() { _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero); }

std::uint32_t GetFpControlWord() { return _mm_getcsr(); }

void SetFpControlWord(std::uint32_t word) { _mm_setcsr(word); }
