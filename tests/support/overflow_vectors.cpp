#include "support/overflow_vectors.h"

#include <cfloat>
#include <limits>
#include <stdexcept>

namespace {

int FrameIndex(int frames) {
  for (int i = 0; i < 6; ++i) {
    if (kChunkFrameCounts[i] == frames) return i;
  }
  throw std::invalid_argument("not a chunk frame count");
}

}  // namespace

std::vector<float> OverflowVector::Chunk(int frames) const {
  std::vector<float> chunk(static_cast<std::size_t>(frames), samples.empty() ? 3e38f : 0.0f);
  for (const auto& [i, value] : samples) {
    if (i < frames) chunk[static_cast<std::size_t>(i)] = value;
  }
  return chunk;
}

bool OverflowVector::ValidIn(ChunkBuild build, int frames) const {
  return verdicts[static_cast<int>(build)][FrameIndex(frames)] == 'v';
}

bool OverflowVector::BuildsDisagree(int frames) const {
  for (ChunkBuild b : kChunkBuilds) {
    if (ValidIn(b, frames) != ValidIn(ChunkBuild::kSse2, frames)) return true;
  }
  return false;
}

const std::vector<OverflowVector>& OverflowVectors() {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  static const std::vector<OverflowVector> vectors = {
      {"all samples 3e38", {}, {"iiiiii", "iiiiii", "iiiiii", "iiiiii", "iiiiii"}},
      // Index order would stay finite; every build adds 0 and 8 first.
      {"3e38 at 0 and 8, -3e38 at 1",
       {{0, 3e38f}, {8, 3e38f}, {1, -3e38f}},
       {"iiiiii", "iiiiii", "iiiiii", "iiiiii", "iiiiii"}},
      // Pairs the 8-lane blocks 0 and 1 before block 2: valid where 8 lanes meet the
      // small chunk forms, invalid where 16 lanes or two accumulators put 0 and 16
      // together first.
      {"3e38 at 0 and 16, -3e38 at 8",
       {{0, 3e38f}, {16, 3e38f}, {8, -3e38f}},
       {"vvvvvv", "vvvvvv", "vvviii", "vvviii", "iiiiii"}},
      // Four partial sums add 0 and 4 together; eight or more keep them apart.
      {"3e38 at 0 and 4, -3e38 at 8",
       {{0, 3e38f}, {4, 3e38f}, {8, -3e38f}},
       {"iivvvv", "iivvvv", "vvvvvv", "vvvvvv", "vvvvvv"}},
      {"largest float alone", {{0, FLT_MAX}}, {"vvvvvv", "vvvvvv", "vvvvvv", "vvvvvv", "vvvvvv"}},
      {"largest float and its negation",
       {{0, FLT_MAX}, {64, -FLT_MAX}},
       {"vvvvvv", "vvvvvv", "vvvvvv", "vvvvvv", "vvvvvv"}},
      {"one NaN", {{77, kNaN}}, {"iiiiii", "iiiiii", "iiiiii", "iiiiii", "iiiiii"}},
      {"+inf and -inf",
       {{3, kInf}, {100, -kInf}},
       {"iiiiii", "iiiiii", "iiiiii", "iiiiii", "iiiiii"}},
  };
  return vectors;
}
