// Which CPU build serves which CPU level, and whether this processor runs a build.
#pragma once

#include "cpu/cpu_level.h"
#include "processing/builds/chunk_kernels.h"

// [any-thread] Pure: the build for a level: above 11 avx512f, 11 avx2+fma, 9 and 10
// avx, 8 sse42, 7 and below sse2.
ChunkBuild ChunkBuildForLevel(CpuLevel level);

// [any-thread] Pure: the lowest level a build serves; the build needs every
// feature that level implies (avx: CPU_LEVEL_AVX, avx2+fma: CPU_LEVEL_AVX2_FMA, ...).
CpuLevel ChunkBuildLevel(ChunkBuild build);

// [any-thread] The highest build whose level's features the processor all has, at
// most the build of the detected level (which a test may have lowered). This is the
// build that can run even when the detected level has a gap in its features.
ChunkBuild HighestRunnableChunkBuild();

// [any-thread] True when `build` is not above HighestRunnableChunkBuild().
bool ChunkBuildRunsHere(ChunkBuild build);
