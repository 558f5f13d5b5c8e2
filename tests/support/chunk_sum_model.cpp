/*
 * Adds up a chunk of float samples in a chosen order, because float addition rounds and another
 * grouping can give other bits. ModelChunkSum picks the order from the build and the frame count:
 * PartialSums keeps running sums over interleaved samples, while BlockSum adds whole blocks of
 * neighbouring samples. Both end in a short array that FoldByHalving reduces to one float.
 */
#include "support/chunk_sum_model.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using Values = std::vector<float>;

// s[j] = s[j] + s[j + size/2] for j below size/2, until one value is left.
float FoldByHalving(Values s) {
  // The size must be a power of two, or a value would be dropped. Four values give (s0 + s2) + (s1
  // + s3).
  while (s.size() > 1) {
    const std::size_t half = s.size() / 2;
    for (std::size_t j = 0; j < half; ++j) s[j] = s[j] + s[j + half];
    s.resize(half);
  }
  return s[0];
}

// P partial sums: partial sum j takes the samples whose index is j mod P, in index
// order, starting from its first sample.
float PartialSums(const float* chunk, int frames, int p) {
  Values s(chunk, chunk + p);
  for (int i = p; i < frames; ++i) s[i % p] = s[i % p] + chunk[i];
  return FoldByHalving(s);
}

Values AddBlocks(const Values& a, const Values& b) {
  Values r(a.size());
  for (std::size_t j = 0; j < a.size(); ++j) r[j] = a[j] + b[j];
  return r;
}

std::vector<Values> Blocks(const float* chunk, int frames, int lanes) {
  std::vector<Values> blocks;
  for (int k = 0; k < frames / lanes; ++k)
    blocks.emplace_back(chunk + k * lanes, chunk + (k + 1) * lanes);
  return blocks;
}

Values PairwiseLevels(std::vector<Values> list) {
  while (list.size() > 1) {
    std::vector<Values> next;
    // Each level needs an even count, so the list must start with a power of two.
    for (std::size_t i = 0; i < list.size(); i += 2)
      next.push_back(AddBlocks(list[i], list[i + 1]));
    list = std::move(next);
  }
  return list[0];
}

// The block forms of the 8- and 16-lane builds.
float BlockSum(const float* chunk, int frames, int lanes, bool pairwise) {
  const std::vector<Values> b = Blocks(chunk, frames, lanes);
  const std::size_t m = b.size();
  Values r;
  // 192 frames make 24 blocks of 8 or 12 of 16, neither a power of two; grouping by three leaves 8
  // or 4, which PairwiseLevels can halve down to one.
  if (frames == 192) {
    std::vector<Values> triples;
    for (std::size_t g = 0; g < m / 3; ++g)
      triples.push_back(AddBlocks(AddBlocks(b[3 * g + 1], b[3 * g + 2]), b[3 * g]));
    r = PairwiseLevels(triples);
  } else if (pairwise) {
    r = PairwiseLevels(b);
  } else {
    Values even = b[0], odd = b[1];
    for (std::size_t k = 2; k < m; k += 2) {
      even = AddBlocks(even, b[k]);
      odd = AddBlocks(odd, b[k + 1]);
    }
    r = AddBlocks(even, odd);
  }
  return FoldByHalving(r);
}

}  // namespace

float ModelChunkSum(ChunkBuild build, const float* chunk, int frames) {
  switch (build) {
    case ChunkBuild::kSse2:
    case ChunkBuild::kSse42:
      return PartialSums(chunk, frames, frames <= 192 ? 4 : 8);
    case ChunkBuild::kAvx:
      return PartialSums(chunk, frames, frames <= 256 ? 8 : 16);
    case ChunkBuild::kAvx2Fma:
      return BlockSum(chunk, frames, 8, frames == 128 || frames == 256);
    case ChunkBuild::kAvx512f:
      return BlockSum(chunk, frames, 16, frames == 128 || frames == 256 || frames == 512);
  }
  throw std::invalid_argument("ModelChunkSum: unknown build");
}

// A NaN fails too, since every ordered comparison with it is false.
bool IsValidChunkSum(float sum) { return std::fabs(sum) <= FLT_MAX; }
