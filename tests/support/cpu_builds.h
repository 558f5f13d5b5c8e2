// Which CPU builds this processor can run, for tests that must skip the others.
#pragma once

#include <string>

#include "processing/builds/chunk_kernels.h"

// [any-thread] True when the processor has every feature of `build`'s CPU level.
bool ChunkBuildRunsHere(ChunkBuild build);

// [any-thread] The reason a test of `build` is skipped here ("processor lacks avx2"),
// or an empty text when the build runs.
std::string ChunkBuildSkipReason(ChunkBuild build);
