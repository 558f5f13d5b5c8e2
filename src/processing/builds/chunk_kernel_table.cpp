#include "processing/builds/chunk_kernels.h"

#include <iterator>

namespace {

template <class Kernels, int N>
constexpr ChunkKernelFunctions FunctionsOf() {
  return {&Kernels::template Copy<N>, &Kernels::template Sum<N>, &Kernels::template Zero<N>};
}

template <class Kernels>
constexpr ChunkKernelFunctions kTable[] = {
    FunctionsOf<Kernels, 128>(), FunctionsOf<Kernels, 192>(), FunctionsOf<Kernels, 256>(),
    FunctionsOf<Kernels, 512>(), FunctionsOf<Kernels, 960>(), FunctionsOf<Kernels, 1024>(),
};

const ChunkKernelFunctions* TableOf(ChunkBuild build) {
  switch (build) {
    case ChunkBuild::kSse2:
      return kTable<isa_sse2::Kernels>;
    case ChunkBuild::kSse42:
      return kTable<isa_sse42::Kernels>;
    case ChunkBuild::kAvx:
      return kTable<isa_avx::Kernels>;
    case ChunkBuild::kAvx2Fma:
      return kTable<isa_avx2fma::Kernels>;
    case ChunkBuild::kAvx512f:
      return kTable<isa_avx512f::Kernels>;
  }
  return nullptr;
}

}  // namespace

const ChunkKernelFunctions* FindChunkKernels(ChunkBuild build, int frames) {
  const ChunkKernelFunctions* table = TableOf(build);
  if (table == nullptr) return nullptr;
  for (std::size_t i = 0; i < std::size(kChunkFrameCounts); ++i) {
    if (kChunkFrameCounts[i] == frames) return &table[i];
  }
  return nullptr;
}

const char* ChunkBuildName(ChunkBuild build) {
  switch (build) {
    case ChunkBuild::kSse2:
      return isa_sse2::Kernels::kName;
    case ChunkBuild::kSse42:
      return isa_sse42::Kernels::kName;
    case ChunkBuild::kAvx:
      return isa_avx::Kernels::kName;
    case ChunkBuild::kAvx2Fma:
      return isa_avx2fma::Kernels::kName;
    case ChunkBuild::kAvx512f:
      return isa_avx512f::Kernels::kName;
  }
  return "?";
}
