// The calling thread's floating-point control.
#pragma once

#include <cstdint>

// [any-thread] Sets flush-to-zero (bit 15) and denormals-are-zero (bit 6) in the
// calling thread's SSE control and status register and keeps its other bits. Denormal
// arithmetic is slow on x86; the samples this plug-in handles never need it.
void EnableFlushDenormalsToZero();

// [any-thread] The calling thread's SSE control and status register.
std::uint32_t GetFpControlWord();

// [any-thread] Replaces the calling thread's SSE control and status register (tests
// restore what they found).
void SetFpControlWord(std::uint32_t word);
