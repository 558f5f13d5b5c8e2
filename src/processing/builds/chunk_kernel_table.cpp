/*
 * Turns a build and frame count known only at run time into plain function pointers. One switch
 * maps the build to a constant record, which all three public lookups read, so they share the same
 * fallback for unknown values.
 */
#include "processing/builds/chunk_kernels.h"

#include <iterator>

namespace {

template <class Kernels, int N>
constexpr ChunkKernelFunctions FunctionsOf() {
  return {&Kernels::template Copy<N>, &Kernels::template Sum<N>, &Kernels::template CopySum<N>,
          &Kernels::template Zero<N>};
}

// Row order must match kChunkFrameCounts, since ChunkFrameIndex picks the row: 512 gives index 3,
// the fourth row.
template <class Kernels>
constexpr ChunkKernelFunctions kTable[] = {
    FunctionsOf<Kernels, 128>(), FunctionsOf<Kernels, 192>(), FunctionsOf<Kernels, 256>(),
    FunctionsOf<Kernels, 512>(), FunctionsOf<Kernels, 960>(), FunctionsOf<Kernels, 1024>(),
};
// Checks the length only, not the order; one build suffices because all share this initializer.
static_assert(std::size(kTable<isa_sse2::Kernels>) == std::size(kChunkFrameCounts));

// What the run-time lookups need of one build's policy.
struct BuildFacts {
  const ChunkKernelFunctions* table;
  const char* name;
  std::size_t vector_bytes;
};

template <class Kernels>
constexpr BuildFacts kFacts = {kTable<Kernels>, Kernels::kName, Kernels::kVectorBytes};

constexpr BuildFacts kUnknown = {nullptr, "?", 0};

const BuildFacts& FactsOf(ChunkBuild build) {
  switch (build) {
    case ChunkBuild::kSse2:
      return kFacts<isa_sse2::Kernels>;
    case ChunkBuild::kSse42:
      return kFacts<isa_sse42::Kernels>;
    case ChunkBuild::kAvx:
      return kFacts<isa_avx::Kernels>;
    case ChunkBuild::kAvx2Fma:
      return kFacts<isa_avx2fma::Kernels>;
    case ChunkBuild::kAvx512f:
      return kFacts<isa_avx512f::Kernels>;
  }
  // Reached when an integer outside the enumerators was cast to ChunkBuild.
  return kUnknown;
}

}  // namespace

const ChunkKernelFunctions* FindChunkKernels(ChunkBuild build, int frames) {
  const ChunkKernelFunctions* table = FactsOf(build).table;
  const int index = ChunkFrameIndex(frames);
  // An unlisted count such as 100 has index -1 and yields null.
  return table != nullptr && index >= 0 ? &table[index] : nullptr;
}

const char* ChunkBuildName(ChunkBuild build) { return FactsOf(build).name; }

std::size_t ChunkBuildVectorBytes(ChunkBuild build) { return FactsOf(build).vector_bytes; }
