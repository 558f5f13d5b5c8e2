#include "processing/builds/build_choice.h"

#include <gtest/gtest.h>

#include "cpu/cpu_level.h"

namespace {

TEST(BuildChoice, EachLevelGetsItsBuild) {
  const struct {
    int level;
    ChunkBuild build;
  } rows[] = {
      {0, ChunkBuild::kSse2},     {1, ChunkBuild::kSse2},     {4, ChunkBuild::kSse2},
      {7, ChunkBuild::kSse2},     {8, ChunkBuild::kSse42},    {9, ChunkBuild::kAvx},
      {10, ChunkBuild::kAvx},     {11, ChunkBuild::kAvx2Fma}, {12, ChunkBuild::kAvx512f},
      {13, ChunkBuild::kAvx512f},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ChunkBuildForLevel(CpuLevel(row.level)), row.build) << row.level;
  for (ChunkBuild b : kChunkBuilds)
    EXPECT_EQ(ChunkBuildForLevel(ChunkBuildLevel(b)), b) << ChunkBuildName(b);
}

// Restores the real level and features however a test ends.
class BuildChoiceSeams : public ::testing::Test {
 protected:
  void TearDown() override {
    RestrictCpuFeaturesForTesting(CPU_FEATURES_ALL);
    OverrideCpuLevelForTesting(CPU_LEVEL_AVX512F);
  }
};

TEST_F(BuildChoiceSeams, LoweredLevelStopsHigherBuilds) {
  const ChunkBuild real = HighestRunnableChunkBuild();
  OverrideCpuLevelForTesting(CPU_LEVEL_SSE41);
  EXPECT_EQ(HighestRunnableChunkBuild(), ChunkBuild::kSse2);
  EXPECT_TRUE(ChunkBuildRunsHere(ChunkBuild::kSse2));
  EXPECT_FALSE(ChunkBuildRunsHere(ChunkBuild::kSse42));
  // Raising is impossible: asking for the top level gives back the real one.
  OverrideCpuLevelForTesting(CPU_LEVEL_AVX512F);
  EXPECT_EQ(HighestRunnableChunkBuild(), real);
}

// A processor that reports a high feature without a lower one runs the highest
// build whose features are complete, never the detected level's build.
TEST_F(BuildChoiceSeams, FeatureGapFallsBackToACompleteBuild) {
  if (DetectCpuLevel() < CPU_LEVEL_AVX2_FMA) GTEST_SKIP() << "needs a processor with AVX2 and FMA";
  RestrictCpuFeaturesForTesting(CPU_FEATURES_ALL & ~CPU_FEATURE_FMA);
  EXPECT_EQ(HighestRunnableChunkBuild(), ChunkBuild::kAvx);
  RestrictCpuFeaturesForTesting(CPU_FEATURES_ALL & ~CPU_FEATURE_SSE41);
  EXPECT_EQ(HighestRunnableChunkBuild(), ChunkBuild::kSse2);
}

}  // namespace
