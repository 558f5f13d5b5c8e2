#include "processing/stage_factory.h"

#include <iterator>

#include "processing/encoder_stage.h"

namespace {

struct StageClass {
  StageFactory create;
  StageMaker make;
};

template <int N, class Kernels>
constexpr StageClass ClassOf() {
  return {&CEncoderStage<N, Kernels>::Create, &CEncoderStage<N, Kernels>::Make};
}

// One row per frame count, in the order of kChunkFrameCounts.
template <class Kernels>
constexpr StageClass kClasses[] = {
    ClassOf<128, Kernels>(), ClassOf<192, Kernels>(), ClassOf<256, Kernels>(),
    ClassOf<512, Kernels>(), ClassOf<960, Kernels>(), ClassOf<1024, Kernels>(),
};
static_assert(std::size(kClasses<isa_sse2::Kernels>) == std::size(kChunkFrameCounts));

// The 30 stage classes are instantiated here, in a unit compiled for the baseline
// processor: a class of a higher build differs from the SSE2 one only in the
// out-of-line kernels it calls, which live in that build's level unit.
const StageClass* ClassesOf(ChunkBuild build) {
  switch (build) {
    case ChunkBuild::kSse2:
      return kClasses<isa_sse2::Kernels>;
    case ChunkBuild::kSse42:
      return kClasses<isa_sse42::Kernels>;
    case ChunkBuild::kAvx:
      return kClasses<isa_avx::Kernels>;
    case ChunkBuild::kAvx2Fma:
      return kClasses<isa_avx2fma::Kernels>;
    case ChunkBuild::kAvx512f:
      return kClasses<isa_avx512f::Kernels>;
  }
  return nullptr;
}

const StageClass* FindClass(ChunkBuild build, std::int32_t frames) {
  const StageClass* classes = ClassesOf(build);
  const int index = ChunkFrameIndex(frames);
  return classes != nullptr && index >= 0 ? &classes[index] : nullptr;
}

}  // namespace

StageFactory FindStageFactory(ChunkBuild build, std::int32_t frames) {
  const StageClass* c = FindClass(build, frames);
  return c ? c->create : nullptr;
}

StageMaker FindStageMaker(ChunkBuild build, std::int32_t frames) {
  const StageClass* c = FindClass(build, frames);
  return c ? c->make : nullptr;
}
