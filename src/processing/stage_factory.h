// The stage classes by CPU build and frame count.
//
// Every build of the stage template offers one factory per frame count (128, 192, 256,
// 512, 960, 1024). CMpxProcessing::CreateStages asks FindStageFactory for the one that
// suits the processor (HighestRunnableChunkBuild) and the instance.
#pragma once

#include <cstdint>

#include "processing/builds/chunk_kernels.h"

class CCloudProcessing;
class CProcessStage;
struct CProcessVars;

// Makes a stage of one build and frame count after logging the build's two VERB5
// lines. The caller owns the result. Allocation failures throw.
using StageFactory = CProcessStage* (*)(CCloudProcessing* owner, CProcessVars* vars);

// [any-thread] The factory of `build`'s class for `frames`; null when no class exists
// for `frames`.
StageFactory FindStageFactory(ChunkBuild build, std::int32_t frames);
