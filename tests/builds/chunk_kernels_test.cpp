#include "processing/builds/chunk_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "processing/builds/build_choice.h"
#include "support/chunk_sum_model.h"
#include "support/cpu_builds.h"
#include "support/overflow_vectors.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Same bits, or both NaN: which NaN an addition returns depends on the order of
// its operands, which neither the kernels nor the model fix; only NaN-ness decides
// a chunk's verdict.
::testing::AssertionResult SameSum(float kernel, float model) {
  if (std::isnan(kernel) && std::isnan(model)) return ::testing::AssertionSuccess();
  if (std::bit_cast<std::uint32_t>(kernel) == std::bit_cast<std::uint32_t>(model))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "kernel " << kernel << " (0x" << std::hex << std::bit_cast<std::uint32_t>(kernel)
         << "), model " << model << " (0x" << std::bit_cast<std::uint32_t>(model) << ")";
}

std::string TestName(ChunkBuild build, int frames) {
  return ChunkBuildTestName(build) + "_" + std::to_string(frames);
}

class ChunkKernelTest : public ::testing::TestWithParam<std::tuple<ChunkBuild, int>> {
 protected:
  void SetUp() override {
    const std::string reason = ChunkBuildSkipReason(build());
    if (!reason.empty()) GTEST_SKIP() << ChunkBuildName(build()) << " build skipped: " << reason;
    kernels_ = FindChunkKernels(build(), frames());
    ASSERT_NE(kernels_, nullptr);
  }
  ChunkBuild build() const { return std::get<0>(GetParam()); }
  int frames() const { return std::get<1>(GetParam()); }

  const ChunkKernelFunctions* kernels_ = nullptr;
};

// Guard values around the chunk catch a kernel that reads or writes one vector too
// many; the odd offsets keep every vector access unaligned.
TEST_P(ChunkKernelTest, CopyAndZeroTouchExactlyTheChunk) {
  const int n = frames();
  constexpr int kGuard = 19;
  constexpr float kGuardValue = -7.25f;
  std::vector<float> src(n + 2 * kGuard), dst(n + 2 * kGuard, kGuardValue);
  for (int i = 0; i < n + 2 * kGuard; ++i)
    src[i] = std::bit_cast<float>(0x3f800000u + static_cast<unsigned>(i) * 977u);
  src[kGuard + 3] = -0.0f;
  src[kGuard + 5] = kNaN;
  src[kGuard + n - 1] = -kInf;

  kernels_->copy(dst.data() + kGuard, src.data() + kGuard);
  for (int i = 0; i < n + 2 * kGuard; ++i) {
    const bool inside = i >= kGuard && i < kGuard + n;
    const std::uint32_t want = std::bit_cast<std::uint32_t>(inside ? src[i] : kGuardValue);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(dst[i]), want) << "index " << i - kGuard;
  }

  // The one-pass copy and sum: the same copy, and the sum of what was copied.
  std::vector<float> dst2(n + 2 * kGuard, kGuardValue);
  const float sum = kernels_->copy_sum(dst2.data() + kGuard, src.data() + kGuard);
  EXPECT_EQ(std::memcmp(dst2.data(), dst.data(), dst.size() * sizeof(float)), 0);
  EXPECT_TRUE(std::isnan(sum)) << "the copied NaN reaches the sum";

  kernels_->zero(dst.data() + kGuard);
  for (int i = 0; i < n + 2 * kGuard; ++i) {
    const bool inside = i >= kGuard && i < kGuard + n;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(dst[i]),
              std::bit_cast<std::uint32_t>(inside ? 0.0f : kGuardValue))
        << "index " << i - kGuard;
  }
}

// Seeded random chunks: mostly ordinary samples, with huge finite values placed so
// that partial sums overflow in some groupings and not in others, and NaN and
// infinities. The same chunks go through every build.
TEST_P(ChunkKernelTest, SumMatchesModelOnRandomChunks) {
  const int n = frames();
  constexpr int kChunks = 800;
  const float specials[] = {3e38f, -3e38f, FLT_MAX, -FLT_MAX, kNaN, kInf, -kInf};
  std::mt19937 rng(static_cast<unsigned>(n) * 7919u);
  std::uniform_real_distribution<float> ordinary(-1.0f, 1.0f);
  std::uniform_int_distribution<int> index(0, n - 1), offset(0, 15), kind(0, 9);
  std::vector<float> buffer(n + 16), copy(n);
  int valid = 0, invalid = 0;

  for (int c = 0; c < kChunks; ++c) {
    float* chunk = buffer.data() + offset(rng);
    for (int i = 0; i < n; ++i) chunk[i] = ordinary(rng);
    const int k = kind(rng);
    if (k <= 5) {  // a few huge finite samples of both signs
      const int count = 2 + k;
      for (int j = 0; j < count; ++j) chunk[index(rng)] = specials[rng() % 4];
    } else if (k <= 7) {  // huge samples in one lane pattern: strides of 4, 8 and 16
      const int stride = 4 << (rng() % 3);
      const int lane = index(rng) % stride;
      for (int i = lane; i < n; i += stride * (1 + static_cast<int>(rng() % 4)))
        chunk[i] = specials[rng() % 4];
    } else if (k == 8) {  // any special, NaN and infinities included
      for (int j = 0; j < 3; ++j) chunk[index(rng)] = specials[rng() % 7];
    }  // k == 9: ordinary samples only

    const float got = kernels_->sum(chunk);
    const float want = ModelChunkSum(build(), chunk, n);
    ASSERT_TRUE(SameSum(got, want)) << "chunk " << c << " of kind " << k;
    ASSERT_TRUE(SameSum(kernels_->copy_sum(copy.data(), chunk), want))
        << "one-pass copy and sum, chunk " << c << " of kind " << k;
    (IsValidChunkSum(got) ? valid : invalid)++;
  }
  // The mix must reach both verdicts, or it proves little about the order.
  EXPECT_GT(valid, kChunks / 10);
  EXPECT_GT(invalid, kChunks / 10);
}

TEST_P(ChunkKernelTest, OverflowVectorsGetTheirVerdicts) {
  const int n = frames();
  for (const OverflowVector& v : OverflowVectors()) {
    const std::vector<float> chunk = v.Chunk(n);
    const bool want_valid = v.ValidIn(build(), n);
    const float got = kernels_->sum(chunk.data());
    const float model = ModelChunkSum(build(), chunk.data(), n);
    std::vector<float> copy(n);
    EXPECT_TRUE(SameSum(kernels_->copy_sum(copy.data(), chunk.data()), got)) << v.name;
    EXPECT_EQ(IsValidChunkSum(got), want_valid) << v.name << ": kernel sum " << got;
    EXPECT_EQ(IsValidChunkSum(model), want_valid) << v.name << ": model sum " << model;
    EXPECT_TRUE(SameSum(got, model)) << v.name;
  }
}

// A sum of zeros keeps the sign rules of IEEE addition: all -0.0 gives -0.0, which
// a kernel that started from a +0.0 accumulator would turn into +0.0.
TEST_P(ChunkKernelTest, SumAddsNoStartingValue) {
  std::vector<float> chunk(frames(), -0.0f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(kernels_->sum(chunk.data())), 0x80000000u);
}

// A stage keeps its chunk copies on the audio thread's stack, aligned to the build's
// vector width. mingw's gcc keeps the Win64 stack only 16-byte aligned, so this
// proves (under wine) that an over-aligned local still gets its alignment, and that
// the kernels work on it, deeper in the stack than the test body.
template <std::size_t Align>
[[gnu::noinline]] float CopySumOnAlignedStack(const ChunkKernelFunctions* k, const float* src,
                                              int frames, std::uintptr_t* misalignment) {
  alignas(Align) float local[1024];
  *misalignment = reinterpret_cast<std::uintptr_t>(local) % Align;
  const float sum = k->copy_sum(local, src);
  k->copy(local, src);
  if (k->sum(local) != sum) return kNaN;
  k->zero(local);
  for (int i = 0; i < frames; ++i) {
    if (std::bit_cast<std::uint32_t>(local[i]) != 0) return kNaN;
  }
  return sum;
}

TEST_P(ChunkKernelTest, StackBuffersKeepTheBuildsAlignment) {
  std::vector<float> src(frames(), 0.5f);
  std::uintptr_t misalignment = 1;
  float sum = 0;
  switch (ChunkBuildVectorBytes(build())) {
    case 16:
      sum = CopySumOnAlignedStack<16>(kernels_, src.data(), frames(), &misalignment);
      break;
    case 32:
      sum = CopySumOnAlignedStack<32>(kernels_, src.data(), frames(), &misalignment);
      break;
    case 64:
      sum = CopySumOnAlignedStack<64>(kernels_, src.data(), frames(), &misalignment);
      break;
    default:
      FAIL() << "unexpected vector width";
  }
  EXPECT_EQ(misalignment, 0u);
  EXPECT_EQ(sum, 0.5f * static_cast<float>(frames()));
}

INSTANTIATE_TEST_SUITE_P(AllBuilds, ChunkKernelTest,
                         ::testing::Combine(::testing::ValuesIn(kChunkBuilds),
                                            ::testing::ValuesIn(kChunkFrameCounts)),
                         [](const auto& info) {
                           return TestName(std::get<0>(info.param), std::get<1>(info.param));
                         });

TEST(ChunkKernels, UnknownFrameCountHasNoKernels) {
  for (int frames : {0, 100, 480, 2048})
    EXPECT_EQ(FindChunkKernels(ChunkBuild::kSse2, frames), nullptr) << frames;
}

// The build texts reach the log after "Vectorize using :" and must be exact.
TEST(ChunkKernels, BuildPoliciesCarryTheirTexts) {
  struct Row {
    const char* name;
    const char* text;
    std::size_t vector_bytes;
    ChunkBuild build;
  };
  const Row rows[] = {
      {isa_sse2::Kernels::kName, isa_sse2::Kernels::kBuildText, isa_sse2::Kernels::kVectorBytes,
       isa_sse2::Kernels::kBuild},
      {isa_sse42::Kernels::kName, isa_sse42::Kernels::kBuildText, isa_sse42::Kernels::kVectorBytes,
       isa_sse42::Kernels::kBuild},
      {isa_avx::Kernels::kName, isa_avx::Kernels::kBuildText, isa_avx::Kernels::kVectorBytes,
       isa_avx::Kernels::kBuild},
      {isa_avx2fma::Kernels::kName, isa_avx2fma::Kernels::kBuildText,
       isa_avx2fma::Kernels::kVectorBytes, isa_avx2fma::Kernels::kBuild},
      {isa_avx512f::Kernels::kName, isa_avx512f::Kernels::kBuildText,
       isa_avx512f::Kernels::kVectorBytes, isa_avx512f::Kernels::kBuild},
  };
  const Row want[] = {
      {"sse2", "SSE, SSE2", 16, ChunkBuild::kSse2},
      {"sse42", "SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2", 16, ChunkBuild::kSse42},
      {"avx", "AVX SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2", 32, ChunkBuild::kAvx},
      {"avx2+fma", "AVX SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2", 32, ChunkBuild::kAvx2Fma},
      {"avx512f", "AVX512, FMA, AVX2, AVX, SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2", 64,
       ChunkBuild::kAvx512f},
  };
  for (int i = 0; i < kChunkBuildCount; ++i) {
    EXPECT_STREQ(rows[i].name, want[i].name);
    EXPECT_STREQ(rows[i].text, want[i].text) << want[i].name;
    EXPECT_EQ(rows[i].vector_bytes, want[i].vector_bytes) << want[i].name;
    EXPECT_EQ(rows[i].build, want[i].build) << want[i].name;
    EXPECT_STREQ(ChunkBuildName(want[i].build), want[i].name);
  }
}

// scripts/test runs this binary under emulated processors and names the builds
// each must run (PLUGQRNL_EXPECT_BUILDS=sse2,sse42 for a processor without AVX),
// so a detection that skipped too much, or too little, is caught.
TEST(ChunkKernels, RunnableBuildsMatchTheEmulatedProcessor) {
  const char* expected = std::getenv("PLUGQRNL_EXPECT_BUILDS");
  if (expected == nullptr) GTEST_SKIP() << "PLUGQRNL_EXPECT_BUILDS not set";
  std::set<std::string> want, got;
  std::stringstream list(expected);
  for (std::string name; std::getline(list, name, ',');) want.insert(name);
  for (ChunkBuild b : kChunkBuilds) {
    if (ChunkBuildRunsHere(b)) got.insert(ChunkBuildName(b));
  }
  EXPECT_EQ(got, want);
}

}  // namespace
