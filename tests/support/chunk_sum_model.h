// The scalar reference model of each CPU build's chunk sum: the same grouping of
// additions as the build's kernel, written one float addition at a time from the
// description of the order, so the vector kernels can be checked bit for bit.
#pragma once

#include "processing/builds/chunk_kernels.h"

// [any-thread] The sum of chunk[0..frames) in `build`'s order. `frames` is one of
// kChunkFrameCounts.
float ModelChunkSum(ChunkBuild build, const float* chunk, int frames);

// [any-thread] The stage's verdict on a chunk sum: valid when it is a number whose
// magnitude does not exceed the largest finite float.
bool IsValidChunkSum(float sum);
