/*
 * Checks how a set of CPU feature bits becomes a level, how the first gap below that level is
 * found, and how detection uses both. The early tests pass feature sets as plain values, so their
 * results do not depend on the machine. The later ones read the real processor and go through
 * testing hooks that change what DetectCpuLevel and CheckCpuSupport see for the whole process.
 * Those tests therefore end with the real level or the full feature set back in force.
 */
#include "cpu/cpu_level.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Each set contains the one before it, so a row can open exactly one gap by masking a single bit
// out of a larger set.
constexpr CpuFeatureSet kUpToSse2 = CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_SSE2;
constexpr CpuFeatureSet kUpToSse42 =
    kUpToSse2 | CPU_FEATURE_SSE3 | CPU_FEATURE_SSSE3 | CPU_FEATURE_SSE41 | CPU_FEATURE_SSE42;
constexpr CpuFeatureSet kUpToAvx2 = kUpToSse42 | CPU_FEATURE_AVX | CPU_FEATURE_AVX2;

struct ClassifyCase {
  CpuFeatureSet features;
  CpuLevel level;
  const char* name;
  const char* missing;  // first missing feature for that level, or null
};

TEST(CpuLevel, ClassifiesFeatureSetsByTheirHighestFeature) {
  const ClassifyCase cases[] = {
      {0, CPU_LEVEL_DEFAULT, "default", nullptr},
      {CPU_FEATURE_MMX, CPU_LEVEL_MMX, "mmx", nullptr},
      {CPU_FEATURE_MMX | CPU_FEATURE_SSE, CPU_LEVEL_SSE, "sse", nullptr},
      {kUpToSse2, CPU_LEVEL_SSE2, "sse2", nullptr},
      {kUpToSse2 | CPU_FEATURE_SSE3, CPU_LEVEL_SSE3, "sse3", nullptr},
      {kUpToSse2 | CPU_FEATURE_SSE3 | CPU_FEATURE_SSSE3, CPU_LEVEL_SSSE3, "ssse3", nullptr},
      {kUpToSse42 & ~CPU_FEATURE_SSE42, CPU_LEVEL_SSE41, "sse41", nullptr},
      {kUpToSse42, CPU_LEVEL_SSE42, "sse42", nullptr},
      {kUpToSse42 | CPU_FEATURE_AVX, CPU_LEVEL_AVX, "avx", nullptr},
      {kUpToAvx2, CPU_LEVEL_AVX2, "avx2", nullptr},
      {kUpToAvx2 | CPU_FEATURE_FMA, CPU_LEVEL_AVX2_FMA, "avx2+fma", nullptr},
      {CPU_FEATURES_ALL, CPU_LEVEL_AVX512F, "avx512f", nullptr},
      // A high feature decides alone; the check then names the first gap.
      {CPU_FEATURES_ALL & ~CPU_FEATURE_AVX2, CPU_LEVEL_AVX512F, "avx512f", "avx2"},
      {CPU_FEATURE_AVX512F, CPU_LEVEL_AVX512F, "avx512f", "mmx"},
      {(kUpToAvx2 | CPU_FEATURE_FMA) & ~CPU_FEATURE_SSE41, CPU_LEVEL_AVX2_FMA, "avx2+fma",
       "sse4.1"},
      {kUpToSse42 & ~CPU_FEATURE_SSE3, CPU_LEVEL_SSE42, "sse42", "sse3"},
      {CPU_FEATURE_SSE2, CPU_LEVEL_SSE2, "sse2", "mmx"},
      {CPU_FEATURE_FMA | kUpToSse42, CPU_LEVEL_SSE42, "sse42",
       nullptr},  // FMA alone selects nothing
  };
  for (const auto& c : cases) {
    // Several rows expect the same level and name, so the feature bits in hex are what tells a
    // failing row apart.
    SCOPED_TRACE(testing::Message() << "features 0x" << std::hex << c.features);
    const CpuLevel level = ClassifyCpuFeatures(c.features);
    EXPECT_EQ(level, c.level);
    EXPECT_STREQ(CpuLevelName(level), c.name);
    const char* missing = FirstMissingCpuFeature(c.features, level);
    // A null expectation has its own branch; the streamed name is evaluated only when the
    // comparison fails, and then it is not null.
    if (c.missing)
      EXPECT_STREQ(missing, c.missing);
    else
      EXPECT_EQ(missing, nullptr) << missing;
  }
}

TEST(CpuLevel, NamesOutsideTheTableAreInvalid) {
  EXPECT_STREQ(CpuLevelName(CPU_LEVEL_INVALID), "invalid");
  EXPECT_STREQ(CpuLevelName(CPU_LEVEL_DEFAULT), "default");
  // 13 is one past the highest level: AVX2 with FMA is 11 and AVX-512F is 12. The negative values
  // matter because the level is signed, so an upper bound check alone would let them through.
  EXPECT_STREQ(CpuLevelName(static_cast<CpuLevel>(13)), "invalid");
  EXPECT_STREQ(CpuLevelName(static_cast<CpuLevel>(-1)), "invalid");
  EXPECT_STREQ(CpuLevelName(static_cast<CpuLevel>(INT32_MIN)), "invalid");
}

TEST(CpuLevel, MissingFeatureWalkStopsAtTheLevel) {
  // Nothing is required of levels 0 and 1; level 11 does not yet require AVX-512F.
  EXPECT_EQ(FirstMissingCpuFeature(0, CPU_LEVEL_INVALID), nullptr);
  EXPECT_EQ(FirstMissingCpuFeature(0, CPU_LEVEL_DEFAULT), nullptr);
  EXPECT_STREQ(FirstMissingCpuFeature(0, CPU_LEVEL_MMX), "mmx");
  EXPECT_EQ(FirstMissingCpuFeature(kUpToAvx2 | CPU_FEATURE_FMA, CPU_LEVEL_AVX2_FMA), nullptr);
  // The set satisfies all levels up to AVX2, so the walk gets as far as FMA. With FMA added, the
  // next line gets one step further and stops at AVX-512F.
  EXPECT_STREQ(FirstMissingCpuFeature(kUpToAvx2, CPU_LEVEL_AVX2_FMA), "fma");
  EXPECT_STREQ(FirstMissingCpuFeature(kUpToAvx2 | CPU_FEATURE_FMA, CPU_LEVEL_AVX512F), "avx512f");
}

TEST(CpuLevel, HighestCompleteLevelFallsBackBelowAGap) {
  // The levels from AVX2 upwards all need the masked bit, so the result drops past AVX2+FMA and
  // AVX2 to AVX.
  EXPECT_EQ(HighestCompleteCpuLevel(CPU_FEATURES_ALL & ~CPU_FEATURE_AVX2, CPU_LEVEL_AVX512F),
            CPU_LEVEL_AVX);
  // The second argument is a ceiling: a full feature set still gives no more than SSE4.2.
  EXPECT_EQ(HighestCompleteCpuLevel(CPU_FEATURES_ALL, CPU_LEVEL_SSE42), CPU_LEVEL_SSE42);
  // Without SSE3, the levels SSE4.2, SSE4.1, SSSE3 and SSE3 are all incomplete, which leaves SSE2.
  EXPECT_EQ(HighestCompleteCpuLevel(kUpToSse42 & ~CPU_FEATURE_SSE3, CPU_LEVEL_SSE42),
            CPU_LEVEL_SSE2);
  EXPECT_EQ(HighestCompleteCpuLevel(0, CPU_LEVEL_AVX512F), CPU_LEVEL_DEFAULT);
}

TEST(CpuLevel, DetectionMatchesTheProcessorAndPassesItsOwnCheck) {
  const CpuLevel level = DetectCpuLevel();
  EXPECT_EQ(level, ClassifyCpuFeatures(ReadCpuFeatures()));
  EXPECT_GE(level, CPU_LEVEL_SSE2);  // every x86-64 processor has SSE2
  // The marker text shows that a passing check leaves the caller's string alone.
  std::string missing = "untouched";
  EXPECT_TRUE(CheckCpuSupport(missing));
  EXPECT_EQ(missing, "untouched");
}

TEST(CpuLevel, TestsCanLowerButNeverRaiseTheLevel) {
  const CpuLevel real = DetectCpuLevel();
  EXPECT_EQ(OverrideCpuLevelForTesting(CPU_LEVEL_SSE2), CPU_LEVEL_SSE2);
  EXPECT_EQ(DetectCpuLevel(), CPU_LEVEL_SSE2);
  // A request above the hardware is cut to the real level, which also undoes the lowering to SSE2
  // for the tests that follow.
  EXPECT_EQ(OverrideCpuLevelForTesting(CPU_LEVEL_AVX512F), real);
  EXPECT_EQ(DetectCpuLevel(), real);
  EXPECT_EQ(OverrideCpuLevelForTesting(static_cast<CpuLevel>(99)), real);
}

TEST(CpuLevel, HiddenFeatureFailsTheCheckWithItsName) {
  // Hiding SSE2 leaves a gap only while a higher feature still selects the level. If SSE2 were the
  // highest, the set would classify as SSE with nothing missing.
  ASSERT_GE(DetectCpuLevel(), CPU_LEVEL_SSE3);
  RestrictCpuFeaturesForTesting(CPU_FEATURES_ALL & ~CPU_FEATURE_SSE2);
  std::string missing;
  const bool ok = CheckCpuSupport(missing);
  // The full set is put back before the expectations, and the last check confirms that the
  // restriction is gone.
  RestrictCpuFeaturesForTesting(CPU_FEATURES_ALL);
  EXPECT_FALSE(ok);
  EXPECT_EQ(missing, "sse2");
  EXPECT_TRUE(CheckCpuSupport(missing));
}

TEST(CpuLevelConcurrent, ConcurrentDetectionAgrees) {
  // Each thread writes only its own slot and the vector never grows, so neither a lock nor a
  // stable copy is needed. The invalid start value exposes a slot that was not written, which
  // equality alone would miss.
  std::vector<CpuLevel> seen(8, CPU_LEVEL_INVALID);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = DetectCpuLevel(); });
  for (auto& t : threads) t.join();
  for (CpuLevel level : seen) EXPECT_EQ(level, seen.front());
  EXPECT_NE(seen.front(), CPU_LEVEL_INVALID);
}

}  // namespace
