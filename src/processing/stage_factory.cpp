#include "processing/stage_factory.h"

#include "processing/encoder_stage.h"

namespace {

template <class Kernels>
StageFactory FactoryOfBuild(std::int32_t frames) {
  switch (frames) {
    case 128:
      return &CEncoderStage<128, Kernels>::Create;
    case 192:
      return &CEncoderStage<192, Kernels>::Create;
    case 256:
      return &CEncoderStage<256, Kernels>::Create;
    case 512:
      return &CEncoderStage<512, Kernels>::Create;
    case 960:
      return &CEncoderStage<960, Kernels>::Create;
    case 1024:
      return &CEncoderStage<1024, Kernels>::Create;
    default:
      return nullptr;
  }
}

}  // namespace

StageFactory FindStageFactory(ChunkBuild build, std::int32_t frames) {
  switch (build) {
    // Until the stage classes of the higher builds exist, every level runs the SSE2
    // build, which every x86-64 processor can run.
    case ChunkBuild::kSse2:
    case ChunkBuild::kSse42:
    case ChunkBuild::kAvx:
    case ChunkBuild::kAvx2Fma:
    case ChunkBuild::kAvx512f:
      return FactoryOfBuild<isa_sse2::Kernels>(frames);
  }
  return nullptr;
}
