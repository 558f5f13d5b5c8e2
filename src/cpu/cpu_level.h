// The processor's instruction-set level, detected once per process, and the check
// that the processor really has every feature the level implies.
//
// Levels are ordered: each implies every feature of the levels below it. A level is
// chosen by the highest feature present alone, so a processor (or a virtual machine)
// that reports a high feature without a lower one still gets the high level;
// CheckCpuSupport is what notices such a gap.
#pragma once

#include <cstdint>
#include <string>

enum CpuLevel : std::int32_t {
  CPU_LEVEL_INVALID = 0,  // not detected yet
  CPU_LEVEL_DEFAULT = 1,  // none of the features below
  CPU_LEVEL_MMX = 2,
  CPU_LEVEL_SSE = 3,
  CPU_LEVEL_SSE2 = 4,
  CPU_LEVEL_SSE3 = 5,
  CPU_LEVEL_SSSE3 = 6,
  CPU_LEVEL_SSE41 = 7,
  CPU_LEVEL_SSE42 = 8,
  CPU_LEVEL_AVX = 9,
  CPU_LEVEL_AVX2 = 10,      // AVX2 without FMA
  CPU_LEVEL_AVX2_FMA = 11,  // AVX2 with FMA
  CPU_LEVEL_AVX512F = 12,
};

// One bit per processor feature that the levels use. The AVX family (AVX, AVX2,
// FMA, AVX-512F) counts only when the operating system saves its register state.
using CpuFeatureSet = std::uint32_t;
inline constexpr CpuFeatureSet CPU_FEATURE_MMX = 1u << 0;
inline constexpr CpuFeatureSet CPU_FEATURE_SSE = 1u << 1;
inline constexpr CpuFeatureSet CPU_FEATURE_SSE2 = 1u << 2;
inline constexpr CpuFeatureSet CPU_FEATURE_SSE3 = 1u << 3;
inline constexpr CpuFeatureSet CPU_FEATURE_SSSE3 = 1u << 4;
inline constexpr CpuFeatureSet CPU_FEATURE_SSE41 = 1u << 5;
inline constexpr CpuFeatureSet CPU_FEATURE_SSE42 = 1u << 6;
inline constexpr CpuFeatureSet CPU_FEATURE_AVX = 1u << 7;
inline constexpr CpuFeatureSet CPU_FEATURE_AVX2 = 1u << 8;
inline constexpr CpuFeatureSet CPU_FEATURE_FMA = 1u << 9;
inline constexpr CpuFeatureSet CPU_FEATURE_AVX512F = 1u << 10;
inline constexpr CpuFeatureSet CPU_FEATURES_ALL = (1u << 11) - 1;

// [any-thread] "invalid", "default", "mmx", ... "avx2+fma", "avx512f"; any value
// outside 0..12 gives "invalid". Static text, never freed.
const char* CpuLevelName(CpuLevel level);

// [any-thread] Pure: the level that a set of features selects (never 0).
CpuLevel ClassifyCpuFeatures(CpuFeatureSet features);

// [any-thread] Pure: the name of the first feature that `level` implies and
// `features` lacks ("mmx", "sse", "sse2", "sse3", "ssse3", "sse4.1", "sse4.2",
// "avx", "avx2", "fma", "avx512f"), or null when nothing is missing. Static text.
const char* FirstMissingCpuFeature(CpuFeatureSet features, CpuLevel level);

// [any-thread] Pure: the highest level not above `at_most` whose features are all in
// `features` (at least CPU_LEVEL_DEFAULT). Lets a caller fall back to a build that
// can run when CheckCpuSupport finds a gap.
CpuLevel HighestCompleteCpuLevel(CpuFeatureSet features, CpuLevel at_most);

// [any-thread] Reads the features from the processor (CPUID and XGETBV) each call.
CpuFeatureSet ReadCpuFeatures();

// [any-thread] The process's level, 1..12: classified from the processor's features
// by the first caller (concurrent first callers wait for it), read without waiting
// afterwards. Throws std::system_error only if the once-only mechanism fails.
CpuLevel DetectCpuLevel();

// [any-thread] The features read at detection (detecting first if needed), less any
// features a test removed.
CpuFeatureSet DetectedCpuFeatures();

// [any-thread] True when the processor has every feature the detected level implies;
// otherwise false with the first missing feature's name in `missing` (left untouched
// on success).
bool CheckCpuSupport(std::string& missing);

// [control-thread] Tests only. Sets the process's level to `level`, but never above
// the level the processor has (so no build the processor lacks can be chosen);
// returns the level now in force. Pass CPU_LEVEL_AVX512F to restore the real level.
CpuLevel OverrideCpuLevelForTesting(CpuLevel level);

// [control-thread] Tests only. Hides every detected feature outside `keep` from
// DetectedCpuFeatures and CheckCpuSupport; it can only remove features. Pass
// CPU_FEATURES_ALL to restore.
void RestrictCpuFeaturesForTesting(CpuFeatureSet keep);
