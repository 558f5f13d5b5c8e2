// Skipping the tests of CPU builds this processor cannot run.
#pragma once

#include <string>

#include "processing/builds/chunk_kernels.h"

// [any-thread] The reason a test of `build` is skipped here ("processor lacks
// avx2", or the detected level when a test lowered it), or an empty text when the
// build runs (ChunkBuildRunsHere).
std::string ChunkBuildSkipReason(ChunkBuild build);
