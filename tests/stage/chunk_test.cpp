// The chunk path: validation, silence for invalid chunks, and the feed.
#include <cmath>
#include <cstring>
#include <limits>

#include "encoder_standin/standin_test_api.h"
#include "stage_fixture.h"
#include "support/log_capture.h"

namespace {

using StageChunks = StageTest;

// Chunk length the tests in this file use unless they set another; Process passes no length to the
// stage, so a vector handed to it must hold as many samples as its owner was built for.
constexpr int kN = 128;
constexpr float kInf = std::numeric_limits<float>::infinity();
const char* const kWarn = " Got invalid process input -> injecting silence";

std::vector<float> Ramp() {
  std::vector<float> samples(kN);
  for (int i = 0; i < kN; ++i)
    samples[static_cast<std::size_t>(i)] = static_cast<float>(i % 7) / 8.0f - 0.375f;
  return samples;
}

// Takes the vector by value, so the caller's samples stay as they were. Indices are not checked
// and must lie below the vector's size.
std::vector<float> With(std::vector<float> samples,
                        std::initializer_list<std::pair<int, float>> set) {
  for (auto [index, value] : set) samples[static_cast<std::size_t>(index)] = value;
  return samples;
}

enum class Entry { kDirect, kBuffered };

// Sends one chunk through the chosen entry point and checks that neither the output pointer nor
// the first output sample changes.
void Process(TestOwner& owner, const std::vector<float>& samples, Entry entry) {
  float out_sentinel[4] = {7.0f, 7.0f, 7.0f, 7.0f};
  float* out = out_sentinel;
  if (entry == Entry::kDirect) {
    owner.Stage().ProcessAudioChunk(samples.data(), out);
  } else {
    const float* in = samples.data();
    owner.Stage().ProcessAudioChunkBuffered(in, out);
    // The buffered entry gets a named pointer, so a call that moved it past the samples would show
    // here.
    EXPECT_EQ(in, samples.data());
  }
  EXPECT_EQ(out, out_sentinel);
  EXPECT_EQ(out_sentinel[0], 7.0f) << "the output is never written";
}

// A valid case must reach the feed unchanged and without the warning; an invalid one must arrive
// as zeros with exactly one warning.
struct ChunkCase {
  const char* name;
  std::vector<float> samples;
  bool valid;
};

TEST_F(StageChunks, InvalidChunksAreFedAsSilenceWithAWarning) {
  // What makes a chunk invalid is a sum that is not finite, not a sum of zero: 1.5 and -1.5 cancel
  // and still pass. The largest float, about 3.4e38, passes alone, while 3e38 + 3e38 = 6e38
  // exceeds it and becomes infinite.
  const ChunkCase cases[] = {
      {"ordinary samples", Ramp(), true},
      {"zeros", std::vector<float>(kN, 0.0f), true},
      {"negative zeros", std::vector<float>(kN, -0.0f), true},
      {"samples that cancel to exactly 0",
       With(std::vector<float>(kN, 0.0f), {{0, 1.5f}, {5, -1.5f}}), true},
      {"the largest float alone",
       With(std::vector<float>(kN, 0.0f), {{3, std::numeric_limits<float>::max()}}), true},
      {"one NaN", With(Ramp(), {{77, std::nanf("")}}), false},
      {"one +inf", With(Ramp(), {{0, kInf}}), false},
      {"+inf and -inf", With(Ramp(), {{1, kInf}, {2, -kInf}}), false},
      {"3e38 everywhere overflows", std::vector<float>(kN, 3.0e38f), false},
      // Partial sum 0 takes indices 0, 4, 8, ...: 3e38 + 3e38 overflows there, although
      // adding in index order would stay finite.
      {"overflow in the build's order",
       With(std::vector<float>(kN, 0.0f), {{0, 3.0e38f}, {8, 3.0e38f}, {1, -3.0e38f}}), false},
  };
  for (Entry entry : {Entry::kDirect, Entry::kBuffered}) {
    // Each entry point starts from a reset library and a new owner; the cases within it share that
    // owner.
    qrnlTestReset();
    TestOwner owner(Tables().recording);
    owner.StartRunning({Dest(true)});
    for (const ChunkCase& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.name << (entry == Entry::kDirect ? " direct" : " buffered"));
      LogCapture log;
      const std::vector<float> host = c.samples;
      // Counted relative to the previous value because starting the stage and the earlier cases
      // have fed chunks already.
      const long long before = FeedRecorder::Chunks();
      Process(owner, host, entry);
      // Must stop the test on failure: without a new chunk, the recorder's last frames and samples
      // would belong to the case before.
      ASSERT_EQ(FeedRecorder::Chunks(), before + 1);
      EXPECT_EQ(FeedRecorder::LastFrames(), kN);
      const std::vector<float> fed = FeedRecorder::LastChunk();
      if (c.valid) {
        for (int i = 0; i < kN; ++i) {
          const float a = fed[static_cast<std::size_t>(i)],
                      b = c.samples[static_cast<std::size_t>(i)];
          // 0.0f == -0.0f is true, so the sign bits are compared too; otherwise the negative zeros
          // case could not notice a lost sign.
          EXPECT_TRUE(a == b && std::signbit(a) == std::signbit(b)) << i;
        }
        EXPECT_EQ(log.CountContaining(kWarn), 0u);
      } else {
        EXPECT_EQ(fed, std::vector<float>(kN, 0.0f));
        EXPECT_EQ(log.CountContaining(kWarn), 1u);
        EXPECT_EQ(log.Count(LL_WARN), 1u);
      }
      // The host's buffer keeps its values (NaN included).
      EXPECT_EQ(std::memcmp(host.data(), c.samples.data(), sizeof(float) * kN), 0);
    }
  }
}

TEST_F(StageChunks, EveryInvalidChunkWarnsAndTheWarningNeedsTheLevel) {
  TestOwner owner(Tables().recording);
  owner.StartRunning({Dest(true)});
  const std::vector<float> bad = With(Ramp(), {{9, std::nanf("")}});
  {
    LogCapture log;
    for (int i = 0; i < 3; ++i) owner.Chunk(bad);
    EXPECT_EQ(log.CountContaining(kWarn), 3u);
  }
  // With capture at LL_ERROR the warning must disappear, but the replacement by silence must not
  // depend on logging.
  LogCapture quiet(LL_ERROR);
  owner.Chunk(bad);
  EXPECT_EQ(FeedRecorder::LastChunk(), std::vector<float>(kN, 0.0f));
  EXPECT_FALSE(quiet.Contains(kWarn));
}

// Both entry points turn null into a full chunk of kN zeros, and unlike a NaN chunk this raises no
// warning.
TEST_F(StageChunks, ANullInputIsFedAsSilence) {
  TestOwner owner(Tables().recording);
  owner.StartRunning({Dest(true)});
  LogCapture log;
  const long long before = FeedRecorder::Chunks();
  owner.Stage().ProcessAudioChunk(nullptr, nullptr);
  const float* in = nullptr;
  float* out = nullptr;
  owner.Stage().ProcessAudioChunkBuffered(in, out);
  EXPECT_EQ(FeedRecorder::Chunks(), before + 2);
  EXPECT_EQ(FeedRecorder::LastChunk(), std::vector<float>(kN, 0.0f));
  EXPECT_FALSE(log.Contains(kWarn));
}

TEST_F(StageChunks, ChunksAreDroppedSilentlyWhileNothingIsFed) {
  TestOwner owner(Tables().recording);
  LogCapture log;
  owner.Chunk();
  owner.Chunk();
  EXPECT_EQ(FeedRecorder::Chunks(), 0);
  // An encoder with every destination off: dropped too, and no new restart request.
  owner.StartRunning({Dest(false)});
  // Clears a request left from the start, so that the check below speaks for the next chunk alone.
  owner.TakeRestartRequest();
  owner.Chunk();
  EXPECT_EQ(FeedRecorder::Chunks(), 0);
  EXPECT_FALSE(owner.TakeRestartRequest());
  EXPECT_EQ(log.Count(LL_WARN), 0u);
  EXPECT_EQ(log.Count(LL_ERROR), 0u);
}

TEST_F(StageChunks, TheLargeFrameCountFeedsAllItsSamples) {
  TestOwner owner(Tables().recording, 1024);
  owner.StartRunning({Dest(true)});
  std::vector<float> samples(1024);
  // Each sample differs and i / 2048 is exact in a float, so a chunk cut short, shifted or
  // reordered would fail the comparison below.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) / 2048.0f;
  owner.Chunk(samples);
  EXPECT_EQ(FeedRecorder::LastFrames(), 1024);
  EXPECT_EQ(FeedRecorder::LastChunk(), samples);
}

}  // namespace
