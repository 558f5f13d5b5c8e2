/*
 * Turns the processor's feature bits into one ordered level and tells whether the bits which that
 * level implies are all there. The first DetectCpuLevel call runs ClassifyOnce, which fills the
 * hardware atomics and publishes g_cpu_level last; later calls just load that level. The feature
 * query and the level override detect first, so they find those atomics filled. The test hooks
 * change g_cpu_level or the keep mask, not the hardware values.
 */
#include "cpu/cpu_level.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Indexed directly by the CpuLevel value, so the order and number of names must follow the enum.
constexpr const char* kLevelNames[] = {"invalid", "default",  "mmx",    "sse",   "sse2",
                                       "sse3",    "ssse3",    "sse41",  "sse42", "avx",
                                       "avx2",    "avx2+fma", "avx512f"};

// The features each level adds to the one below it, in the order CheckCpuSupport
// walks them. Entry i is required by every level above i + 1.
struct LevelFeature {
  CpuFeatureSet feature;
  const char* name;
};
constexpr LevelFeature kLevelFeatures[] = {
    {CPU_FEATURE_MMX, "mmx"},      {CPU_FEATURE_SSE, "sse"},        {CPU_FEATURE_SSE2, "sse2"},
    {CPU_FEATURE_SSE3, "sse3"},    {CPU_FEATURE_SSSE3, "ssse3"},    {CPU_FEATURE_SSE41, "sse4.1"},
    {CPU_FEATURE_SSE42, "sse4.2"}, {CPU_FEATURE_AVX, "avx"},        {CPU_FEATURE_AVX2, "avx2"},
    {CPU_FEATURE_FMA, "fma"},      {CPU_FEATURE_AVX512F, "avx512f"}};

// The level everyone reads; 0 until detection ran. The processor's own level and
// features are kept apart so tests can lower the first and restore it.
std::atomic<std::int32_t> g_cpu_level{CPU_LEVEL_INVALID};
std::atomic<std::int32_t> g_hardware_level{CPU_LEVEL_INVALID};
std::atomic<CpuFeatureSet> g_hardware_features{0};
std::atomic<CpuFeatureSet> g_feature_keep{CPU_FEATURES_ALL};
std::once_flag g_detect_once;

void ClassifyOnce() {
  const CpuFeatureSet features = ReadCpuFeatures();
  const CpuLevel level = ClassifyCpuFeatures(features);
  g_hardware_features.store(features, std::memory_order_relaxed);
  g_hardware_level.store(level, std::memory_order_relaxed);
  // Stored last with release order: a reader that loads a nonzero level with acquire also sees the
  // two relaxed stores above.
  g_cpu_level.exchange(level, std::memory_order_acq_rel);
}

}  // namespace

const char* CpuLevelName(CpuLevel level) {
  const auto value = static_cast<std::int32_t>(level);
  if (value < 0 || value > CPU_LEVEL_AVX512F) return kLevelNames[0];
  return kLevelNames[value];
}

CpuLevel ClassifyCpuFeatures(CpuFeatureSet f) {
  // Tested from the top down, so the first hit wins without a look at the lower bits: AVX512F
  // alone gives level 12.
  if (f & CPU_FEATURE_AVX512F) return CPU_LEVEL_AVX512F;
  if (f & CPU_FEATURE_AVX2) return (f & CPU_FEATURE_FMA) ? CPU_LEVEL_AVX2_FMA : CPU_LEVEL_AVX2;
  if (f & CPU_FEATURE_AVX) return CPU_LEVEL_AVX;
  if (f & CPU_FEATURE_SSE42) return CPU_LEVEL_SSE42;
  if (f & CPU_FEATURE_SSE41) return CPU_LEVEL_SSE41;
  if (f & CPU_FEATURE_SSSE3) return CPU_LEVEL_SSSE3;
  if (f & CPU_FEATURE_SSE3) return CPU_LEVEL_SSE3;
  if (f & CPU_FEATURE_SSE2) return CPU_LEVEL_SSE2;
  if (f & CPU_FEATURE_SSE) return CPU_LEVEL_SSE;
  if (f & CPU_FEATURE_MMX) return CPU_LEVEL_MMX;
  return CPU_LEVEL_DEFAULT;
}

const char* FirstMissingCpuFeature(CpuFeatureSet features, CpuLevel level) {
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(std::size(kLevelFeatures)); ++i) {
    // Level n needs entries 0 to n - 2: AVX2 (10) stops at i = 9, before fma, while AVX2_FMA (11)
    // still checks it.
    if (level <= i + 1) break;
    if (!(features & kLevelFeatures[i].feature)) return kLevelFeatures[i].name;
  }
  return nullptr;
}

CpuLevel HighestCompleteCpuLevel(CpuFeatureSet features, CpuLevel at_most) {
  // With every feature up to avx2 except sse3, an at_most of 10 steps down to 4 (SSE2), the first
  // level that does not need entry 3.
  std::int32_t level = std::min<std::int32_t>(at_most, CPU_LEVEL_AVX512F);
  while (level > CPU_LEVEL_DEFAULT && FirstMissingCpuFeature(features, CpuLevel(level))) --level;
  return CpuLevel(std::max<std::int32_t>(level, CPU_LEVEL_DEFAULT));
}

CpuLevel DetectCpuLevel() {
  std::int32_t level = g_cpu_level.load(std::memory_order_acquire);
  if (level != CPU_LEVEL_INVALID) return CpuLevel(level);
  std::call_once(g_detect_once, ClassifyOnce);
  return CpuLevel(g_cpu_level.load(std::memory_order_acquire));
}

CpuFeatureSet DetectedCpuFeatures() {
  DetectCpuLevel();
  return g_hardware_features.load(std::memory_order_relaxed) &
         g_feature_keep.load(std::memory_order_relaxed);
}

bool CheckCpuSupport(std::string& missing) {
  const CpuLevel level = DetectCpuLevel();
  if (const char* name = FirstMissingCpuFeature(DetectedCpuFeatures(), level)) {
    missing = name;
    return false;
  }
  return true;
}

CpuLevel OverrideCpuLevelForTesting(CpuLevel level) {
  DetectCpuLevel();
  const std::int32_t hardware = g_hardware_level.load(std::memory_order_relaxed);
  // Detection never yields less than 1, so the clamp bounds are in order; CPU_LEVEL_INVALID
  // becomes 1 and cannot bring back the undetected state.
  const std::int32_t chosen = std::clamp<std::int32_t>(level, CPU_LEVEL_DEFAULT, hardware);
  g_cpu_level.store(chosen, std::memory_order_release);
  return CpuLevel(chosen);
}

void RestrictCpuFeaturesForTesting(CpuFeatureSet keep) {
  // The level stays as it is: hiding SSE3 at level 10 makes CheckCpuSupport report "sse3" instead
  // of selecting a lower level.
  g_feature_keep.store(keep & CPU_FEATURES_ALL, std::memory_order_relaxed);
}
