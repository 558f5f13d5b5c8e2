// Reads the processor's feature flags. The same code serves both platforms: the
// compiler's CPUID helpers and XGETBV, no operating-system call.
#include <cpuid.h>
#include <immintrin.h>

#include "cpu/cpu_level.h"

namespace {

// XCR0 tells which register states the operating system saves on a context switch.
// Only this one function may use the XSAVE extension's instruction; it runs only
// after CPUID said OSXSAVE is set.
__attribute__((target("xsave"))) unsigned long long ReadXcr0() { return _xgetbv(0); }

constexpr unsigned long long kXcr0SseAvx = 0x6;   // XMM and YMM state
constexpr unsigned long long kXcr0Avx512 = 0xE6;  // and opmask, ZMM_Hi256, Hi16_ZMM

}  // namespace

CpuFeatureSet ReadCpuFeatures() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;

  CpuFeatureSet f = 0;
  if (edx & bit_MMX) f |= CPU_FEATURE_MMX;
  if (edx & bit_SSE) f |= CPU_FEATURE_SSE;
  if (edx & bit_SSE2) f |= CPU_FEATURE_SSE2;
  if (ecx & bit_SSE3) f |= CPU_FEATURE_SSE3;
  if (ecx & bit_SSSE3) f |= CPU_FEATURE_SSSE3;
  if (ecx & bit_SSE4_1) f |= CPU_FEATURE_SSE41;
  if (ecx & bit_SSE4_2) f |= CPU_FEATURE_SSE42;

  const bool osxsave = (ecx & bit_OSXSAVE) != 0;
  const unsigned long long xcr0 = osxsave ? ReadXcr0() : 0;
  const bool os_avx = (xcr0 & kXcr0SseAvx) == kXcr0SseAvx;
  const bool os_avx512 = (xcr0 & kXcr0Avx512) == kXcr0Avx512;
  if (os_avx && (ecx & bit_AVX)) f |= CPU_FEATURE_AVX;
  if (os_avx && (ecx & bit_FMA)) f |= CPU_FEATURE_FMA;

  unsigned max_leaf = __get_cpuid_max(0, nullptr);
  if (max_leaf >= 7) {
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    __cpuid_count(7, 0, a7, b7, c7, d7);
    if (os_avx && (b7 & bit_AVX2)) f |= CPU_FEATURE_AVX2;
    if (os_avx512 && (b7 & bit_AVX512F)) f |= CPU_FEATURE_AVX512F;
  }
  return f;
}
