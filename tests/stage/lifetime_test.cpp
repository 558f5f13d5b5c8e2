// Stage creation by frame count and CPU level, the queries, and destruction.
#include <stdexcept>
#include <typeinfo>

#include "encoder_standin/standin_test_api.h"
#include "host/mpx_processing.h"
#include "processing/builds/build_choice.h"
#include "processing/builds/chunk_kernels.h"
#include "processing/encoder_stage.h"
#include "stage_fixture.h"
#include "support/log_capture.h"

namespace {

using StageLifetime = StageTest;
using CreateStages = StageTest;

// typeid on the dereferenced pointer gives the object's dynamic type, so this is an exact match on
// both the frame count and the kernel set: a 128-frame stage does not pass for IsSse2Stage<256>. A
// null pointer makes typeid throw std::bad_typeid instead of returning false.
template <int N>
bool IsSse2Stage(CProcessStage* stage) {
  return typeid(*stage) == typeid(CEncoderStage<N, isa_sse2::Kernels>);
}

// Takes a new host object as far as a created encoder, with no timer involved: the settings are
// applied, one chunk makes the stage ask for a restart, and StartStage is then called by hand. It
// stops before the chunk that would adopt the encoder, so a caller that wants adoption must send
// one more.
void StartWithTwoDestinations(CMpxProcessing& mpx) {
  {
    std::lock_guard<std::mutex> lock(mpx.SettingsMutex());
    mpx.Vars().settings.targets.dests = {Dest(true), Dest(true, "192.0.2.9")};
  }
  mpx.ApplySettings();
  std::vector<float> chunk(static_cast<std::size_t>(mpx.GetFrames()), 0.125f);
  mpx.GetStage()->ProcessAudioChunk(chunk.data(), nullptr);
  // In a helper, a failed ASSERT returns from the helper alone and the calling test goes on. The
  // callers' own checks of the live instance count then show that no encoder was made.
  ASSERT_TRUE(mpx.TakeRestartRequest());
  mpx.StartStage();
}

TEST_F(StageLifetime, TheEncoderIsDeletedOnceAfterItsDestinationsAreCleared) {
  for (bool adopted : {true, false}) {
    SCOPED_TRACE(adopted ? "adopted by the audio thread" : "never adopted");
    qrnlTestReset();
    auto mpx = std::make_unique<CMpxProcessing>(false, CPluginParameters(), 128);
    StartWithTwoDestinations(*mpx);
    if (adopted) {
      std::vector<float> chunk(128, 0.125f);
      mpx->GetStage()->ProcessAudioChunk(chunk.data(), nullptr);
    }
    ASSERT_EQ(qrnlTestLiveInstances(), 1);
    // Creating the encoder and setting it up also leave journal lines. Clearing them here means
    // the comparison below sees the calls made by destruction and nothing else.
    qrnlTestClearJournal();
    mpx.reset();
    EXPECT_EQ(StandinJournal(),
              (std::vector<std::string>{"ClearDestinations(#1)", "DeleteInstance(#1)"}));
    EXPECT_EQ(qrnlTestLiveInstances(), 0);
  }
}

// The destination is on and the settings are applied, but no chunk is ever sent, so no restart is
// requested and no encoder is made. The journal is empty since SetUp, so the last check covers
// construction and ApplySettings as well as destruction.
TEST_F(StageLifetime, AStageWithoutAnEncoderCallsNothingWhenDestroyed) {
  auto mpx = std::make_unique<CMpxProcessing>(false, CPluginParameters(), 256);
  {
    std::lock_guard<std::mutex> lock(mpx->SettingsMutex());
    mpx->Vars().settings.targets.dests = {Dest(true)};
  }
  mpx->ApplySettings();
  mpx.reset();
  EXPECT_TRUE(StandinJournal().empty());
}

TEST_F(StageLifetime, TwoInstancesHaveIndependentStages) {
  CMpxProcessing first(false, CPluginParameters(), 128), second(false, CPluginParameters(), 128);
  StartWithTwoDestinations(first);
  EXPECT_EQ(qrnlTestLiveInstances(), 1);
  // Audio and a start on the first object must not raise a request on the second, which has seen
  // neither.
  EXPECT_TRUE(second.TakeRestartRequest() == false);
  StartWithTwoDestinations(second);
  EXPECT_EQ(qrnlTestLiveInstances(), 2);
}

TEST_F(StageLifetime, QueriesForwardToTheStage) {
  CMpxProcessing mpx(false, CPluginParameters(), 128);
  EXPECT_TRUE(mpx.IsStageReady());
  EXPECT_TRUE(mpx.HasStage());
  EXPECT_EQ(mpx.GetDelayEstimate(""), DelayEstimate(0, 1));
  EXPECT_EQ(mpx.GetDelayEstimate("aux 7"), DelayEstimate(0, 1));
  EXPECT_FALSE(mpx.GetOperatingState()) << "false until the first deferred start";
  StartWithTwoDestinations(mpx);
  EXPECT_TRUE(mpx.GetOperatingState());
  EXPECT_EQ(mpx.GetStage()->GetTag(), 0xCAFEBABEu);
}

// The capture is set to LL_VERB4, so a more verbose line written during construction does not
// count against the test.
TEST_F(CreateStages, NothingIsLoggedBelowVerb5) {
  LogCapture log(LL_VERB4);
  CMpxProcessing mpx(false, CPluginParameters(), 512);
  EXPECT_TRUE(log.Texts().empty());
}

TEST_F(CreateStages, OtherFrameCountsAreRefused) {
  for (int frames : {0, 100, 480, 2048, -128}) {
    SCOPED_TRACE(frames);
    // Another exception type is not caught here and fails the test through the framework, so both
    // the type and the exact text are fixed.
    try {
      CMpxProcessing mpx(false, CPluginParameters(), frames);
      ADD_FAILURE() << "constructed";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "CreateStages with unsupported IO Frame Count");
    }
  }
  // On a live object the count is stored first and the stage stays as it was.
  CMpxProcessing mpx(false, CPluginParameters(), 192);
  CProcessStage* stage = mpx.GetStage();
  EXPECT_THROW(mpx.CreateStages(480), std::runtime_error);
  EXPECT_EQ(mpx.GetFrames(), 480);
  EXPECT_EQ(mpx.GetStage(), stage);
}

TEST_F(CreateStages, AMissingFeatureIsReportedAndAvoided) {
  const CpuLevel detected = DetectCpuLevel();
  // The first half expects no fatal line at all, which can hold only where SSE4.2 is really
  // present.
  if (detected < CPU_LEVEL_SSE42) GTEST_SKIP() << "the processor has no SSE4.2 to hide";
  {
    LogCapture log;
    CMpxProcessing supported(false, CPluginParameters(), 128);
    EXPECT_EQ(log.Count(LL_FATAL), 0u);
  }
  // The restriction stays in force until it is lifted below, so the object must be constructed
  // between the two calls. It is lifted before the remaining checks, and the stage keeps the build
  // it was given at construction, as the last check shows.
  RestrictCpuFeaturesForTesting(CPU_FEATURES_ALL & ~CPU_FEATURE_SSE42);
  LogCapture log;
  EXPECT_EQ(HighestRunnableChunkBuild(), ChunkBuild::kSse2);
  CMpxProcessing mpx(false, CPluginParameters(), 128);
  RestrictCpuFeaturesForTesting(CPU_FEATURES_ALL);
  EXPECT_EQ(log.Count(LL_FATAL), 1u);
  EXPECT_TRUE(log.Contains(" Your CPU is not supported (miss sse4.2)"));
  EXPECT_TRUE(IsSse2Stage<128>(mpx.GetStage()));
}

}  // namespace
