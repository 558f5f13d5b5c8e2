// The CPU builds of the stage: which class each CPU level and frame count gets and
// what its creation logs; that every build the processor runs drives the encoder
// exactly as the SSE2 build does; and that the chunk verdicts differ between builds
// only where their sum orders make them differ.
//
// scripts/test also runs these suites (StageBuild*) on emulated processors without
// AVX, AVX2 or AVX-512, where the builds the processor lacks are skipped.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "cpu/cpu_level.h"
#include "encoder_standin/standin_test_api.h"
#include "host/mpx_processing.h"
#include "processing/builds/build_choice.h"
#include "processing/encoder_stage.h"
#include "stage_fixture.h"
#include "support/cpu_builds.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/overflow_vectors.h"

namespace {

const char* const kWarn = " Got invalid process input -> injecting silence";

// What each build's creation logs after "Vectorize using :".
const char* BuildText(ChunkBuild build) {
  switch (build) {
    case ChunkBuild::kSse2:
      return "SSE, SSE2";
    case ChunkBuild::kSse42:
      return "SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2";
    case ChunkBuild::kAvx:
    case ChunkBuild::kAvx2Fma:
      return "AVX SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2";
    case ChunkBuild::kAvx512f:
      return "AVX512, FMA, AVX2, AVX, SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2";
  }
  return "?";
}

template <class Kernels>
const std::type_info& ClassOf(int frames) {
  switch (frames) {
    case 128:
      return typeid(CEncoderStage<128, Kernels>);
    case 192:
      return typeid(CEncoderStage<192, Kernels>);
    case 256:
      return typeid(CEncoderStage<256, Kernels>);
    case 512:
      return typeid(CEncoderStage<512, Kernels>);
    case 960:
      return typeid(CEncoderStage<960, Kernels>);
    default:
      return typeid(CEncoderStage<1024, Kernels>);
  }
}

// The class a stage of `build` for `frames` must have.
const std::type_info& ExpectedClass(ChunkBuild build, int frames) {
  switch (build) {
    case ChunkBuild::kSse2:
      return ClassOf<isa_sse2::Kernels>(frames);
    case ChunkBuild::kSse42:
      return ClassOf<isa_sse42::Kernels>(frames);
    case ChunkBuild::kAvx:
      return ClassOf<isa_avx::Kernels>(frames);
    case ChunkBuild::kAvx2Fma:
      return ClassOf<isa_avx2fma::Kernels>(frames);
    case ChunkBuild::kAvx512f:
      return ClassOf<isa_avx512f::Kernels>(frames);
  }
  return typeid(void);
}

std::string BuildParamName(const ::testing::TestParamInfo<ChunkBuild>& info) {
  return ChunkBuildTestName(info.param);
}

// ---------------------------------------------------------------------------
// Selection: the detected level (lowered by the test, never raised) picks the
// build, the frame count the class.

struct LevelRow {
  CpuLevel level;
  ChunkBuild build;
  const char* level_name;  // logged after "Active optimizations :"
};
void PrintTo(const LevelRow& row, std::ostream* os) { *os << row.level_name; }

const LevelRow kLevelRows[] = {
    {CPU_LEVEL_DEFAULT, ChunkBuild::kSse2, "default"},
    {CPU_LEVEL_SSE2, ChunkBuild::kSse2, "sse2"},
    {CPU_LEVEL_SSE41, ChunkBuild::kSse2, "sse41"},
    {CPU_LEVEL_SSE42, ChunkBuild::kSse42, "sse42"},
    {CPU_LEVEL_AVX, ChunkBuild::kAvx, "avx"},
    {CPU_LEVEL_AVX2, ChunkBuild::kAvx, "avx2"},
    {CPU_LEVEL_AVX2_FMA, ChunkBuild::kAvx2Fma, "avx2+fma"},
    {CPU_LEVEL_AVX512F, ChunkBuild::kAvx512f, "avx512f"},
};

// Restores the real level and features however a test ends.
class LevelSeams {
 public:
  ~LevelSeams() {
    RestrictCpuFeaturesForTesting(CPU_FEATURES_ALL);
    OverrideCpuLevelForTesting(CPU_LEVEL_AVX512F);
  }
};

class StageBuildSelection : public StageTest, public ::testing::WithParamInterface<LevelRow> {
 protected:
  LevelSeams seams_;
};

TEST_P(StageBuildSelection, EachFrameCountGetsTheClassOfTheLevelsBuild) {
  const LevelRow& row = GetParam();
  if (OverrideCpuLevelForTesting(row.level) != row.level)
    GTEST_SKIP() << "the processor's level is below " << row.level_name;
  for (int frames : kChunkFrameCounts) {
    SCOPED_TRACE(frames);
    LogCapture log(LL_VERB5);
    CMpxProcessing mpx(false, CPluginParameters(), frames);
    EXPECT_EQ(mpx.GetFrames(), frames);
    EXPECT_TRUE(typeid(*mpx.GetStage()) == ExpectedClass(row.build, frames))
        << "got " << typeid(*mpx.GetStage()).name();
    EXPECT_EQ(log.Texts(),
              (std::vector<std::string>{std::string("Vectorize using :") + BuildText(row.build),
                                        std::string("Active optimizations :") + row.level_name}));
  }
  // Other counts are refused before any build is involved.
  for (int frames : {0, 100, 480, 2048}) {
    SCOPED_TRACE(frames);
    LogCapture log(LL_VERB5);
    EXPECT_THROW(CMpxProcessing(false, CPluginParameters(), frames), std::runtime_error);
    EXPECT_TRUE(log.Texts().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, StageBuildSelection, ::testing::ValuesIn(kLevelRows),
                         [](const ::testing::TestParamInfo<LevelRow>& info) {
                           std::string name = info.param.level_name;
                           for (char& c : name) {
                             if (c == '+') c = '_';
                           }
                           return name;
                         });

using StageBuildChoice = StageTest;

// On an emulated processor scripts/test names the builds it must run
// (PLUGQRNL_EXPECT_BUILDS=sse2,sse42,avx); the highest of them is the one created.
TEST_F(StageBuildChoice, TheProcessorsHighestBuildIsCreated) {
  ChunkBuild want = HighestRunnableChunkBuild();
  if (const char* expected = std::getenv("PLUGQRNL_EXPECT_BUILDS")) {
    std::string highest;
    std::stringstream list(expected);
    for (std::string name; std::getline(list, name, ',');) highest = name;
    EXPECT_EQ(ChunkBuildName(want), highest);
  }
  LogCapture log(LL_VERB5);
  CMpxProcessing mpx(false, CPluginParameters(), 1024);
  EXPECT_TRUE(typeid(*mpx.GetStage()) == ExpectedClass(want, 1024))
      << "got " << typeid(*mpx.GetStage()).name();
  EXPECT_TRUE(log.Contains(std::string("Vectorize using :") + BuildText(want)));
}

// A processor that reports a level without all of its features gets the highest
// build it can run; the log still names the detected level.
TEST_F(StageBuildChoice, AFeatureGapGetsTheHighestCompleteBuild) {
  LevelSeams seams;
  const CpuLevel detected = DetectCpuLevel();
  if (detected < CPU_LEVEL_AVX2_FMA) GTEST_SKIP() << "needs a processor with AVX2 and FMA";
  RestrictCpuFeaturesForTesting(CPU_FEATURES_ALL & ~CPU_FEATURE_FMA);
  LogCapture log(LL_VERB5);
  CMpxProcessing mpx(false, CPluginParameters(), 960);
  EXPECT_TRUE(typeid(*mpx.GetStage()) == ExpectedClass(ChunkBuild::kAvx, 960));
  EXPECT_TRUE(log.Contains(" Your CPU is not supported (miss fma)"));
  EXPECT_TRUE(log.Contains(std::string("Vectorize using :") + BuildText(ChunkBuild::kAvx)));
  EXPECT_TRUE(log.Contains(std::string("Active optimizations :") + CpuLevelName(detected)));
}

// ---------------------------------------------------------------------------
// Every build against the SSE2 build: one scripted run each.

class StageBuildTest : public StageTest, public ::testing::WithParamInterface<ChunkBuild> {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    const std::string reason = ChunkBuildSkipReason(GetParam());
    if (!reason.empty()) GTEST_SKIP() << ChunkBuildName(GetParam()) << " build skipped: " << reason;
  }
};

// A feed that folds every fed sample's bits into a digest, notes whether the
// chunk buffer had the build's alignment, and hands the chunk on to the stand-in.
struct FedDigest {
  static inline std::uint64_t digest = 0;
  static inline long long frames = 0;
  static inline long long misaligned = 0;
  static inline std::size_t alignment = 16;

  static void Reset(std::size_t align) {
    digest = 1469598103934665603ull;
    frames = 0;
    misaligned = 0;
    alignment = align;
  }
  static void Feed(QrnlHandle handle, const float* samples, int n) {
    if (reinterpret_cast<std::uintptr_t>(samples) % alignment != 0) ++misaligned;
    for (int i = 0; i < n; ++i) {
      std::uint32_t bits;
      std::memcpy(&bits, &samples[i], sizeof bits);
      digest = (digest ^ bits) * 1099511628211ull;
    }
    frames += n;
    Tables().process->qrnlEncoderFeedMpx(handle, samples, n);
  }
  static CEncoderLibrary* Table() {
    return TableWith<&CEncoderLibrary::qrnlEncoderFeedMpx, &Feed>();
  }
};

// What a run leaves behind that the build could change.
struct RunRecord {
  std::vector<std::string> journal;
  std::vector<CVuStatus> statuses;
  std::uint64_t digest = 0;
  long long fed_frames = 0;
  std::size_t warnings = 0;
  bool operator==(const RunRecord&) const = default;
};

// The overflow vectors on which every build agrees for `frames`.
std::vector<const OverflowVector*> AgreedVectors(int frames) {
  std::vector<const OverflowVector*> agreed;
  for (const OverflowVector& v : OverflowVectors()) {
    if (!v.BuildsDisagree(frames)) agreed.push_back(&v);
  }
  return agreed;
}

std::vector<float> Ramp(int frames) {
  std::vector<float> s(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<float>((i * 37) % 101) / 64.0f - 0.75f;
  return s;
}

// Settings, first audio, deferred start, chunks valid and invalid in every build
// through both entries, two reconfigurations, status refreshes, destruction.
RunRecord ScriptedRun(ChunkBuild build, int frames) {
  qrnlTestReset();
  FedDigest::Reset(ChunkBuildVectorBytes(build));
  FakeSteadyClock clock(5'000'000'000);
  LogCapture log(LL_WARN);
  RunRecord record;
  {
    TestOwner owner(FedDigest::Table(), frames, build);
    owner.Apply([](CSettings& s) {
      s.quality.bitrate = 300;
      s.quality.version = 4;
      s.recovery.redundancy_delay = 9;
      s.recovery.redundancy_overhead = 101;
      s.recovery.limit_extra_rate = 512;
      s.recovery.keyframe_interval = 1.3;
      s.recovery.partial_keyframe_interval = 0.7;
      s.targets.dests = {Dest(true, "127.0.0.1", 9), Dest(false, "192.0.2.7", 9000, false)};
    });
    record.statuses.push_back(owner.Refresh());
    const std::vector<float> ramp = Ramp(frames);
    owner.Chunk(ramp);  // first audio: capture and restart request
    EXPECT_TRUE(owner.RunRestart());
    record.statuses.push_back(owner.Refresh());

    std::vector<std::vector<float>> chunks = {ramp, std::vector<float>(frames, -0.0f)};
    for (const OverflowVector* v : AgreedVectors(frames)) chunks.push_back(v->Chunk(frames));
    for (const std::vector<float>& c : chunks) {
      owner.Chunk(c);
      const float* in = c.data();
      float* out = nullptr;
      owner.Stage().ProcessAudioChunkBuffered(in, out);
    }

    clock.Advance(6'000'000'000);
    owner.Apply([](CSettings& s) {
      s.quality.version = 5;
      s.quality.rtp = true;
      s.recovery.keyframe_interval = 2.5;
      s.recovery.partial_keyframe_interval = 0.3;
      s.targets.dests[1].on = true;
    });
    owner.Chunk(ramp);
    record.statuses.push_back(owner.Refresh());
    owner.Apply([](CSettings& s) {
      for (CDestSettings& d : s.targets.dests) d.on = false;
    });
    owner.Chunk(ramp);
    record.statuses.push_back(owner.Refresh());
  }
  record.journal = StandinJournal();
  record.digest = FedDigest::digest;
  record.fed_frames = FedDigest::frames;
  record.warnings = log.CountContaining(kWarn);
  EXPECT_EQ(FedDigest::misaligned, 0) << "chunk buffers not aligned to the build's vectors";
  return record;
}

using StageBuildRun = StageBuildTest;

TEST_P(StageBuildRun, DrivesTheEncoderExactlyAsTheSse2Build) {
  FixThreadQueries(15, 0x3);  // the encoder then gets settings 18 and 17 too
  for (int frames : kChunkFrameCounts) {
    SCOPED_TRACE(frames);
    const RunRecord got = ScriptedRun(GetParam(), frames);
    const RunRecord sse2 = ScriptedRun(ChunkBuild::kSse2, frames);
    EXPECT_EQ(got.journal, sse2.journal);
    EXPECT_TRUE(got.statuses == sse2.statuses);
    EXPECT_EQ(got.digest, sse2.digest);
    EXPECT_EQ(got.fed_frames, sse2.fed_frames);
    EXPECT_EQ(got.warnings, sse2.warnings);

    // What the run must show in any build: the rate that needs single-precision
    // arithmetic without fused operations, the captured thread settings (the
    // encoder is #2: the status refresh before audio listed the interfaces through
    // a temporary #1), and the
    // chunks: a ramp, zeros and the agreed overflow vectors, each through both
    // entries, then one more ramp after the first reconfiguration.
    EXPECT_NE(std::find(got.journal.begin(), got.journal.end(), "SetIntSetting(#2, 2, 4178667)"),
              got.journal.end());
    EXPECT_NE(std::find(got.journal.begin(), got.journal.end(), "SetIntSetting(#2, 17, 15)"),
              got.journal.end());
    ASSERT_EQ(got.statuses.size(), 4u);
    EXPECT_EQ(got.statuses[1].recovery.limit_rate_vu, 4178);
    EXPECT_EQ(got.statuses[1].quality.status, kOk);
    std::size_t invalid = 0;
    for (const OverflowVector* v : AgreedVectors(frames))
      invalid += v->ValidIn(ChunkBuild::kSse2, frames) ? 0 : 1;
    EXPECT_EQ(got.warnings, 2 * invalid);
    EXPECT_EQ(got.fed_frames,
              static_cast<long long>(2 * (2 + AgreedVectors(frames).size()) + 1) * frames);
  }
}

INSTANTIATE_TEST_SUITE_P(AllBuilds, StageBuildRun, ::testing::ValuesIn(kChunkBuilds),
                         BuildParamName);

// ---------------------------------------------------------------------------
// Chunks that some builds find valid and others invalid, through the whole chunk
// path: a valid chunk is fed unchanged, an invalid one as zeros with the warning.

using StageBuildVerdicts = StageBuildTest;

TEST_P(StageBuildVerdicts, OverflowVectorsAreJudgedByTheBuildsOrder) {
  const ChunkBuild build = GetParam();
  int disagreeing = 0;
  for (int frames : kChunkFrameCounts) {
    qrnlTestReset();
    FeedRecorder::Reset();
    TestOwner owner(Tables().recording, frames, build);
    owner.StartRunning({Dest(true)});
    for (const OverflowVector& v : OverflowVectors()) {
      if (!v.BuildsDisagree(frames)) continue;
      ++disagreeing;
      const std::vector<float> host = v.Chunk(frames);
      const bool valid = v.ValidIn(build, frames);
      for (bool buffered : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << v.name << ", N " << frames << (buffered ? ", buffered" : ", direct"));
        LogCapture log;
        const long long before = FeedRecorder::Chunks();
        if (buffered) {
          const float* in = host.data();
          float* out = nullptr;
          owner.Stage().ProcessAudioChunkBuffered(in, out);
        } else {
          owner.Chunk(host);
        }
        ASSERT_EQ(FeedRecorder::Chunks(), before + 1);
        EXPECT_EQ(FeedRecorder::LastChunk(),
                  valid ? host : std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
        EXPECT_EQ(log.CountContaining(kWarn), valid ? 0u : 1u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(FeedRecorder::LastAddress()) %
                      ChunkBuildVectorBytes(build),
                  0u);
      }
    }
  }
  EXPECT_GT(disagreeing, 0) << "no vector tells the builds apart";
}

INSTANTIATE_TEST_SUITE_P(AllBuilds, StageBuildVerdicts, ::testing::ValuesIn(kChunkBuilds),
                         BuildParamName);

}  // namespace
