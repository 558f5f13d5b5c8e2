// Chunks whose verdict (valid or invalid) depends on how a CPU build groups the
// additions of the chunk sum, with the verdict of every build and frame count. The
// kernel tests check the kernels against them, the stage tests the whole chunk path.
#pragma once

#include <utility>
#include <vector>

#include "processing/builds/chunk_kernels.h"

struct OverflowVector {
  const char* name;
  // The nonzero samples; an empty list means every sample is 3e38.
  std::vector<std::pair<int, float>> samples;
  // Per build (sse2, sse42, avx, avx2+fma, avx512f): 'v' valid or 'i' invalid for
  // N = 128, 192, 256, 512, 960, 1024.
  const char* verdicts[kChunkBuildCount];

  // The first `frames` samples.
  std::vector<float> Chunk(int frames) const;
  bool ValidIn(ChunkBuild build, int frames) const;
  // Whether some builds judge the chunk of `frames` samples differently.
  bool BuildsDisagree(int frames) const;
};

// Every vector, those on which all builds agree included.
const std::vector<OverflowVector>& OverflowVectors();
