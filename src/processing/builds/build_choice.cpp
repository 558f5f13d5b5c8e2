/*
 * Maps CPU levels to kernel builds and back, and caps the choice at what the processor's features
 * fully support.
 */
#include "processing/builds/build_choice.h"

ChunkBuild ChunkBuildForLevel(CpuLevel level) {
  if (level >= CPU_LEVEL_AVX512F) return ChunkBuild::kAvx512f;
  if (level == CPU_LEVEL_AVX2_FMA) return ChunkBuild::kAvx2Fma;
  // Must follow the AVX2 test, or level 11 would land here too; level 10 fails both tests above
  // and gets avx.
  if (level >= CPU_LEVEL_AVX) return ChunkBuild::kAvx;
  if (level == CPU_LEVEL_SSE42) return ChunkBuild::kSse42;
  return ChunkBuild::kSse2;
}

CpuLevel ChunkBuildLevel(ChunkBuild build) {
  switch (build) {
    case ChunkBuild::kSse2:
      return CPU_LEVEL_SSE2;
    case ChunkBuild::kSse42:
      return CPU_LEVEL_SSE42;
    case ChunkBuild::kAvx:
      return CPU_LEVEL_AVX;
    case ChunkBuild::kAvx2Fma:
      return CPU_LEVEL_AVX2_FMA;
    case ChunkBuild::kAvx512f:
      return CPU_LEVEL_AVX512F;
  }
  // Reached only by a value outside the enumerators.
  return CPU_LEVEL_SSE2;
}

ChunkBuild HighestRunnableChunkBuild() {
  return ChunkBuildForLevel(HighestCompleteCpuLevel(DetectedCpuFeatures(), DetectCpuLevel()));
}

bool ChunkBuildRunsHere(ChunkBuild build) {
  // Comparing as integers needs the enumerators to stay in ascending order of CPU level.
  return static_cast<int>(build) <= static_cast<int>(HighestRunnableChunkBuild());
}
