// The stage classes by CPU build and frame count.
//
// Every build of the stage template (processing/encoder_stage.h) has one class per
// frame count (128, 192, 256, 512, 960, 1024): 30 classes. CMpxProcessing::CreateStages
// asks FindStageFactory for the one that suits the processor (HighestRunnableChunkBuild)
// and the instance. Calling into a build the processor lacks faults, so callers choose
// the build with HighestRunnableChunkBuild or ChunkBuildRunsHere first.
#pragma once

#include <cstdint>

#include "processing/builds/chunk_kernels.h"

class IStageOwner;
class CEncoderLibrary;
class CProcessStage;
struct CProcessVars;

// Makes a stage of one build and frame count after logging the build's two VERB5
// lines; the stage is bound to the process-wide encoder table. The caller owns the
// result. Allocation failures throw.
using StageFactory = CProcessStage* (*)(IStageOwner* owner, CProcessVars* vars);

// Makes a stage of one build and frame count bound to `library` (not owned, must
// outlive the stage), without logging. The caller owns the result. For tests and
// benchmarks that give the stage an encoder table of their own.
using StageMaker = CProcessStage* (*)(IStageOwner* owner, CProcessVars* vars,
                                      CEncoderLibrary* library);

// [any-thread] The factory of `build`'s class for `frames`; null when no class exists
// for `frames`.
StageFactory FindStageFactory(ChunkBuild build, std::int32_t frames);

// [any-thread] The maker of `build`'s class for `frames`; null when no class exists
// for `frames`.
StageMaker FindStageMaker(ChunkBuild build, std::int32_t frames);
