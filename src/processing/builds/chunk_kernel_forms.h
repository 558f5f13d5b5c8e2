// Building blocks of the chunk kernels. Included only by the level units
// (chunk_kernels_<build>.cpp), each of which is compiled for its own instruction set.
//
// Everything here has internal linkage and is force-inlined: each level unit gets
// its own copy, compiled with its own instruction set, and no out-of-line copy
// exists that the linker could share between units. A helper that gcc cannot
// inline is a compile error, not a silent leak of AVX code into baseline callers.
#pragma once

// gcc 12's AVX-512 intrinsics fill their unused operands with a self-initialised
// "undefined" vector, which its own -Wuninitialized then reports from the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "processing/builds/chunk_kernels.h"

#define PLUGQRNL_KERNEL_INLINE [[gnu::always_inline]] static inline

namespace {

// How a build groups the additions of the chunk sum (see chunk_kernels.h).
enum class SumForm {
  kOneAccumulator,   // P partial sums with P = the vector's lane count
  kTwoAccumulators,  // P = twice the lane count; also the even/odd block accumulators
  kPairwise,         // blocks added neighbour by neighbour, level by level
  kTriples,          // (B[3g+1] + B[3g+2]) + B[3g], then pairwise over the triples
};

constexpr SumForm SumFormOf(ChunkBuild build, int frames) {
  switch (build) {
    case ChunkBuild::kSse2:
    case ChunkBuild::kSse42:  // P = 4 up to 192 frames, then 8
      return frames <= 192 ? SumForm::kOneAccumulator : SumForm::kTwoAccumulators;
    case ChunkBuild::kAvx:  // P = 8 up to 256 frames, then 16
      return frames <= 256 ? SumForm::kOneAccumulator : SumForm::kTwoAccumulators;
    case ChunkBuild::kAvx2Fma:
      if (frames == 192) return SumForm::kTriples;
      return frames == 128 || frames == 256 ? SumForm::kPairwise : SumForm::kTwoAccumulators;
    case ChunkBuild::kAvx512f:
      if (frames == 192) return SumForm::kTriples;
      return frames <= 512 ? SumForm::kPairwise : SumForm::kTwoAccumulators;
  }
  return SumForm::kOneAccumulator;
}

// Vector operations of one width. Fold adds the lanes by halving: lane j takes
// lane j + W/2, until one lane is left.
struct Vec128 {
  using Reg = __m128;
  static constexpr int kLanes = 4;
  PLUGQRNL_KERNEL_INLINE Reg Load(const float* p) { return _mm_loadu_ps(p); }
  PLUGQRNL_KERNEL_INLINE void Store(float* p, Reg v) { _mm_storeu_ps(p, v); }
  PLUGQRNL_KERNEL_INLINE Reg Add(Reg a, Reg b) { return _mm_add_ps(a, b); }
  PLUGQRNL_KERNEL_INLINE Reg Zero() { return _mm_setzero_ps(); }
  PLUGQRNL_KERNEL_INLINE float Fold(Reg r) {
    const Reg half = _mm_add_ps(r, _mm_movehl_ps(r, r));  // r0 + r2, r1 + r3
    return _mm_cvtss_f32(_mm_add_ss(half, _mm_shuffle_ps(half, half, 1)));
  }
};

#if defined(__AVX__)
struct Vec256 {
  using Reg = __m256;
  static constexpr int kLanes = 8;
  PLUGQRNL_KERNEL_INLINE Reg Load(const float* p) { return _mm256_loadu_ps(p); }
  PLUGQRNL_KERNEL_INLINE void Store(float* p, Reg v) { _mm256_storeu_ps(p, v); }
  PLUGQRNL_KERNEL_INLINE Reg Add(Reg a, Reg b) { return _mm256_add_ps(a, b); }
  PLUGQRNL_KERNEL_INLINE Reg Zero() { return _mm256_setzero_ps(); }
  PLUGQRNL_KERNEL_INLINE float Fold(Reg r) {
    return Vec128::Fold(_mm_add_ps(_mm256_castps256_ps128(r), _mm256_extractf128_ps(r, 1)));
  }
};
#endif

#if defined(__AVX512F__)
struct Vec512 {
  using Reg = __m512;
  static constexpr int kLanes = 16;
  PLUGQRNL_KERNEL_INLINE Reg Load(const float* p) { return _mm512_loadu_ps(p); }
  PLUGQRNL_KERNEL_INLINE void Store(float* p, Reg v) { _mm512_storeu_ps(p, v); }
  PLUGQRNL_KERNEL_INLINE Reg Add(Reg a, Reg b) { return _mm512_add_ps(a, b); }
  PLUGQRNL_KERNEL_INLINE Reg Zero() { return _mm512_setzero_ps(); }
  PLUGQRNL_KERNEL_INLINE float Fold(Reg r) {
    // Lanes 8..15 moved down by a 128-bit-granular shuffle (AVX-512F); the 256-bit
    // extract of 32-bit lanes needs AVX-512DQ.
    const __m256 high = _mm512_castps512_ps256(_mm512_shuffle_f32x4(r, r, 0x0E));
    return Vec256::Fold(_mm256_add_ps(_mm512_castps512_ps256(r), high));
  }
};
#endif

// Where the sum's blocks come from. Every sum form reads each block exactly once, in
// the order of the form; CopyingReader also stores each block it reads into dst, so
// the copy and the sum take one pass over the chunk. The sum's chains of dependent
// additions leave the load and store units idle most of the time, so the copy costs
// almost nothing when it rides along.
template <class V>
struct Reader {
  const float* src;
  PLUGQRNL_KERNEL_INLINE typename V::Reg Block(const Reader& r, int k) {
    return V::Load(r.src + k * V::kLanes);
  }
};
template <class V>
struct CopyingReader {
  const float* src;
  float* dst;
  PLUGQRNL_KERNEL_INLINE typename V::Reg Block(const CopyingReader& r, int k) {
    const typename V::Reg v = V::Load(r.src + k * V::kLanes);
    V::Store(r.dst + k * V::kLanes, v);
    return v;
  }
};

template <class V, int N>
PLUGQRNL_KERNEL_INLINE void CopyChunk(float* dst, const float* src) {
  static_assert(N % V::kLanes == 0);
#pragma GCC unroll 8
  for (int i = 0; i < N; i += V::kLanes) V::Store(dst + i, V::Load(src + i));
}

template <class V, int N>
PLUGQRNL_KERNEL_INLINE void ZeroChunk(float* dst) {
  static_assert(N % V::kLanes == 0);
  const typename V::Reg zero = V::Zero();
#pragma GCC unroll 8
  for (int i = 0; i < N; i += V::kLanes) V::Store(dst + i, zero);
}

// Leaves of the pairwise tree: single blocks, or the triples of the 192-frame form.
template <class V>
struct BlockLeaf {
  template <class R>
  PLUGQRNL_KERNEL_INLINE typename V::Reg At(const R& r, int k) {
    return R::Block(r, k);
  }
};
template <class V>
struct TripleLeaf {
  template <class R>
  PLUGQRNL_KERNEL_INLINE typename V::Reg At(const R& r, int g) {
    // The first block of the triple is read first, so a copying reader stores the
    // blocks in order; the additions still pair the second and third first.
    const typename V::Reg first = R::Block(r, 3 * g);
    const typename V::Reg second = R::Block(r, 3 * g + 1);
    return V::Add(V::Add(second, R::Block(r, 3 * g + 2)), first);
  }
};

// Level-by-level pairwise addition of leaves [first, first + count), count a power
// of two. Evaluated depth first, which groups exactly as level by level does and
// keeps only log2(count) + 1 vectors alive.
template <class V, class Leaf, int First, int Count, class R>
PLUGQRNL_KERNEL_INLINE typename V::Reg Pairwise(const R& r) {
  static_assert(Count > 0 && (Count & (Count - 1)) == 0);
  if constexpr (Count == 1) {
    return Leaf::At(r, First);
  } else {
    const typename V::Reg left = Pairwise<V, Leaf, First, Count / 2>(r);
    return V::Add(left, Pairwise<V, Leaf, First + Count / 2, Count / 2>(r));
  }
}

// A accumulators (1 or 2) over the M blocks: accumulator a starts with block a and
// adds blocks a + A, a + 2A, ... in order; two accumulators are then added.
template <class V, int M, int A, class R>
PLUGQRNL_KERNEL_INLINE typename V::Reg Accumulate(const R& r) {
  static_assert(M % A == 0);
  typename V::Reg acc0 = R::Block(r, 0);
  if constexpr (A == 1) {
    for (int k = 1; k < M; ++k) acc0 = V::Add(acc0, R::Block(r, k));
    return acc0;
  } else {
    static_assert(A == 2);
    typename V::Reg acc1 = R::Block(r, 1);
    for (int k = 2; k < M; k += 2) {
      acc0 = V::Add(acc0, R::Block(r, k));
      acc1 = V::Add(acc1, R::Block(r, k + 1));
    }
    return V::Add(acc0, acc1);
  }
}

template <class V, int N, SumForm F, class R>
PLUGQRNL_KERNEL_INLINE float SumChunk(const R& r) {
  constexpr int M = N / V::kLanes;
  static_assert(N % V::kLanes == 0);
  if constexpr (F == SumForm::kOneAccumulator) {
    return V::Fold(Accumulate<V, M, 1>(r));
  } else if constexpr (F == SumForm::kTwoAccumulators) {
    return V::Fold(Accumulate<V, M, 2>(r));
  } else if constexpr (F == SumForm::kPairwise) {
    return V::Fold(Pairwise<V, BlockLeaf<V>, 0, M>(r));
  } else {
    static_assert(M % 3 == 0);
    return V::Fold(Pairwise<V, TripleLeaf<V>, 0, M / 3>(r));
  }
}

}  // namespace

// Defines one build's kernels in its namespace, for vector type V, and instantiates
// them for every chunk frame count. Used once per level unit.
#define PLUGQRNL_DEFINE_CHUNK_KERNELS(ns, V, build)                         \
  namespace ns {                                                            \
  template <int N>                                                          \
  void Copy(float* dst, const float* src) noexcept {                        \
    CopyChunk<V, N>(dst, src);                                              \
  }                                                                         \
  template <int N>                                                          \
  float Sum(const float* chunk) noexcept {                                  \
    return SumChunk<V, N, SumFormOf(build, N)>(Reader<V>{chunk});           \
  }                                                                         \
  template <int N>                                                          \
  float CopySum(float* dst, const float* src) noexcept {                    \
    return SumChunk<V, N, SumFormOf(build, N)>(CopyingReader<V>{src, dst}); \
  }                                                                         \
  template <int N>                                                          \
  void Zero(float* dst) noexcept {                                          \
    ZeroChunk<V, N>(dst);                                                   \
  }                                                                         \
  PLUGQRNL_INSTANTIATE_CHUNK_KERNELS(128)                                   \
  PLUGQRNL_INSTANTIATE_CHUNK_KERNELS(192)                                   \
  PLUGQRNL_INSTANTIATE_CHUNK_KERNELS(256)                                   \
  PLUGQRNL_INSTANTIATE_CHUNK_KERNELS(512)                                   \
  PLUGQRNL_INSTANTIATE_CHUNK_KERNELS(960)                                   \
  PLUGQRNL_INSTANTIATE_CHUNK_KERNELS(1024)                                  \
  }

#define PLUGQRNL_INSTANTIATE_CHUNK_KERNELS(n)               \
  template void Copy<n>(float*, const float*) noexcept;     \
  template float Sum<n>(const float*) noexcept;             \
  template float CopySum<n>(float*, const float*) noexcept; \
  template void Zero<n>(float*) noexcept;
