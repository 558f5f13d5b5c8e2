// The per-sample work of the processing stage, once per CPU build: copy a chunk,
// sum a chunk in the build's own order, fill a chunk with silence.
//
// A stage class is CEncoderStage<N, Kernels>, where Kernels is one of the five
// policies below (isa_sse2::Kernels ... isa_avx512f::Kernels). A policy supplies
// only what differs between builds:
//
//   Kernels::kBuild        ChunkBuild id
//   Kernels::kName         short id for tests and benchmarks ("sse2", "avx2+fma", ...)
//   Kernels::kBuildText    the text logged after "Vectorize using :" by Create
//   Kernels::kVectorBytes  the build's vector width; chunk buffers aligned to it are
//                          read and written fastest (any 4-byte alignment is correct)
//   Kernels::Copy<N>(dst, src)   [audio-thread] dst[0..N) = src[0..N)
//   Kernels::Sum<N>(chunk)       [audio-thread] single-precision sum of chunk[0..N)
//                                in the build's fixed order (below)
//   Kernels::CopySum<N>(dst, src) [audio-thread] Copy, then Sum of dst, in one pass
//                                over the samples; the same result as the two calls
//   Kernels::Zero<N>(dst)        [audio-thread] dst[0..N) = +0.0f
//
// N is one of kChunkFrameCounts. The kernels never allocate, lock, log or throw,
// take no ownership, and need no alignment: they load and store unaligned, so a
// buffer that a platform could not over-align stays correct. Source and
// destination of Copy and CopySum must not overlap.
//
// The code of a build lives in its own unit, compiled for its own instruction set
// (processing/builds/chunk_kernels_<build>.cpp), in the namespace isa_<build>. The
// policies here only forward to it, so a stage compiled for the baseline calls
// into a build's code only through these functions, and only after the caller has
// chosen a build the processor runs. Nothing else may call into isa_* code.
//
// Sum order. The sum decides whether a chunk is invalid (NaN or beyond the largest
// float), and where a sum of huge finite samples overflows depends on how the
// additions are grouped, so each build fixes its grouping. No starting value is
// added; each addition is one IEEE single-precision addition under the calling
// thread's floating-point settings.
//   sse2, sse42, avx: P partial sums, partial sum j taking the samples whose index
//     is j mod P, in index order; P = 4 (sse2, sse42) for N <= 192 and 8 above;
//     P = 8 (avx) for N <= 256 and 16 above. The partial sums fold by halving:
//     s[j] += s[j + P/2] for j < P/2, repeated until one value is left.
//   avx2+fma (W = 8 lanes), avx512f (W = 16): the chunk is M = N/W blocks of W
//     lanes. Pairwise (avx2+fma N = 128, 256; avx512f N = 128, 256, 512): neighbours
//     are added level by level, ((B0+B1)+(B2+B3))+... Triples (N = 192): T[g] =
//     (B[3g+1] + B[3g+2]) + B[3g], then pairwise over the T. Two accumulators
//     (the other N): even = B0+B2+...+B[M-2], odd = B1+B3+...+B[M-1] in order, then
//     even + odd. The resulting block's lanes fold by halving as above.
#pragma once

#include <cstddef>
#include <iterator>

// The CPU builds of the processing stage, lowest first.
enum class ChunkBuild : int {
  kSse2 = 0,     // CpuLevel 7 and below
  kSse42 = 1,    // CpuLevel 8 (sse42)
  kAvx = 2,      // CpuLevel 9 and 10 (avx, avx2)
  kAvx2Fma = 3,  // CpuLevel 11 (avx2+fma)
  kAvx512f = 4,  // CpuLevel 12 (avx512f)
};
inline constexpr int kChunkBuildCount = 5;
inline constexpr ChunkBuild kChunkBuilds[kChunkBuildCount] = {
    ChunkBuild::kSse2, ChunkBuild::kSse42, ChunkBuild::kAvx, ChunkBuild::kAvx2Fma,
    ChunkBuild::kAvx512f};

// The IO frame counts (samples per chunk) that stages are built for.
inline constexpr int kChunkFrameCounts[] = {128, 192, 256, 512, 960, 1024};

// [any-thread] Pure: the position of `frames` in kChunkFrameCounts, or -1 when it is
// not a chunk frame count. Tables of one entry per frame count are indexed by it.
constexpr int ChunkFrameIndex(int frames) {
  for (int i = 0; i < static_cast<int>(std::size(kChunkFrameCounts)); ++i) {
    if (kChunkFrameCounts[i] == frames) return i;
  }
  return -1;
}

template <int N>
inline constexpr bool kIsChunkFrameCount = ChunkFrameIndex(N) >= 0;

// Declares one build's kernels (defined in its level unit) and its policy.
#define PLUGQRNL_CHUNK_BUILD(ns, build, name, build_text, vector_bytes) \
  namespace ns {                                                        \
  template <int N>                                                      \
  void Copy(float* dst, const float* src) noexcept;                     \
  template <int N>                                                      \
  float Sum(const float* chunk) noexcept;                               \
  template <int N>                                                      \
  float CopySum(float* dst, const float* src) noexcept;                 \
  template <int N>                                                      \
  void Zero(float* dst) noexcept;                                       \
  struct Kernels {                                                      \
    static constexpr ChunkBuild kBuild = build;                         \
    static constexpr const char* kName = name;                          \
    static constexpr const char* kBuildText = build_text;               \
    static constexpr std::size_t kVectorBytes = vector_bytes;           \
    template <int N>                                                    \
    static void Copy(float* dst, const float* src) noexcept {           \
      static_assert(kIsChunkFrameCount<N>);                             \
      ns::Copy<N>(dst, src);                                            \
    }                                                                   \
    template <int N>                                                    \
    static float Sum(const float* chunk) noexcept {                     \
      static_assert(kIsChunkFrameCount<N>);                             \
      return ns::Sum<N>(chunk);                                         \
    }                                                                   \
    template <int N>                                                    \
    static float CopySum(float* dst, const float* src) noexcept {       \
      static_assert(kIsChunkFrameCount<N>);                             \
      return ns::CopySum<N>(dst, src);                                  \
    }                                                                   \
    template <int N>                                                    \
    static void Zero(float* dst) noexcept {                             \
      static_assert(kIsChunkFrameCount<N>);                             \
      ns::Zero<N>(dst);                                                 \
    }                                                                   \
  };                                                                    \
  }

PLUGQRNL_CHUNK_BUILD(isa_sse2, ChunkBuild::kSse2, "sse2", "SSE, SSE2", 16)
PLUGQRNL_CHUNK_BUILD(isa_sse42, ChunkBuild::kSse42, "sse42",
                     "SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2", 16)
// The AVX and AVX2+FMA texts are the same, with no comma after "AVX".
PLUGQRNL_CHUNK_BUILD(isa_avx, ChunkBuild::kAvx, "avx", "AVX SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2",
                     32)
PLUGQRNL_CHUNK_BUILD(isa_avx2fma, ChunkBuild::kAvx2Fma, "avx2+fma",
                     "AVX SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2", 32)
PLUGQRNL_CHUNK_BUILD(isa_avx512f, ChunkBuild::kAvx512f, "avx512f",
                     "AVX512, FMA, AVX2, AVX, SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2", 64)

#undef PLUGQRNL_CHUNK_BUILD

// The kernels of one build and N as plain function pointers, for code that picks
// the build at run time (tests, benchmarks). A stage uses its policy instead.
struct ChunkKernelFunctions {
  void (*copy)(float* dst, const float* src) noexcept;
  float (*sum)(const float* chunk) noexcept;
  float (*copy_sum)(float* dst, const float* src) noexcept;
  void (*zero)(float* dst) noexcept;
};

// [any-thread] The kernels of `build` for `frames`, or null when `frames` is not a
// chunk frame count. Calling them on a processor that lacks the build's
// instruction set faults. Static table, never freed.
const ChunkKernelFunctions* FindChunkKernels(ChunkBuild build, int frames);

// [any-thread] The policy's kName of `build` ("sse2" ... "avx512f"); "?" for any
// other value. Static text.
const char* ChunkBuildName(ChunkBuild build);

// [any-thread] The policy's kVectorBytes of `build`; 0 for any other value.
std::size_t ChunkBuildVectorBytes(ChunkBuild build);
