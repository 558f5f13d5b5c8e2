// Skipping the tests of CPU builds this processor cannot run.
#pragma once

#include <ostream>
#include <string>

#include "processing/builds/chunk_kernels.h"

// [any-thread] The reason a test of `build` is skipped here ("processor lacks
// avx2", or the detected level when a test lowered it), or an empty text when the
// build runs (ChunkBuildRunsHere).
std::string ChunkBuildSkipReason(ChunkBuild build);

// [any-thread] The build's name as a test name may carry it ("avx2_fma" for
// "avx2+fma").
std::string ChunkBuildTestName(ChunkBuild build);

// Prints the build's name in gtest's messages about parameters.
void PrintTo(ChunkBuild build, std::ostream* os);
