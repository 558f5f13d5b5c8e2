#include "support/cpu_builds.h"

namespace {

// The features each build's level implies beyond the previous build's, in order.
// A build runs when it and every lower build have all their features.
struct BuildFeatures {
  ChunkBuild build;
  const char* features[4];
};

bool Has(const char* feature) {
  // __builtin_cpu_supports needs a literal, so the names map to calls here.
  const std::string f = feature;
  if (f == "sse2") return __builtin_cpu_supports("sse2");
  if (f == "sse3") return __builtin_cpu_supports("sse3");
  if (f == "ssse3") return __builtin_cpu_supports("ssse3");
  if (f == "sse4.1") return __builtin_cpu_supports("sse4.1");
  if (f == "sse4.2") return __builtin_cpu_supports("sse4.2");
  if (f == "avx") return __builtin_cpu_supports("avx");
  if (f == "avx2") return __builtin_cpu_supports("avx2");
  if (f == "fma") return __builtin_cpu_supports("fma");
  if (f == "avx512f") return __builtin_cpu_supports("avx512f");
  return false;
}

constexpr BuildFeatures kFeatures[] = {
    {ChunkBuild::kSse2, {"sse2"}},
    {ChunkBuild::kSse42, {"sse3", "ssse3", "sse4.1", "sse4.2"}},
    {ChunkBuild::kAvx, {"avx"}},
    {ChunkBuild::kAvx2Fma, {"avx2", "fma"}},
    {ChunkBuild::kAvx512f, {"avx512f"}},
};

}  // namespace

std::string ChunkBuildSkipReason(ChunkBuild build) {
  for (const BuildFeatures& level : kFeatures) {
    for (const char* feature : level.features) {
      if (feature != nullptr && !Has(feature)) return std::string("processor lacks ") + feature;
    }
    if (level.build == build) return {};
  }
  return "unknown build";
}

bool ChunkBuildRunsHere(ChunkBuild build) { return ChunkBuildSkipReason(build).empty(); }
