// The hand-over of configurations from control threads to the audio thread.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

#include "encoder_standin/standin_test_api.h"
#include "stage_fixture.h"
#include "support/hang_guard.h"

namespace {

using StageHandOver = StageTest;

void SetOn(CSettings& s, bool on) { s.targets.dests = {Dest(on)}; }

// Two configurations prepared before the next chunk: the chunk feeds by the later one.
struct TwoConfigurations {
  const char* name;
  bool first_on;
  bool second_now;  // the second goes through ApplySettingsNow
  bool second_on;
};

TEST_F(StageHandOver, TheChunkAdoptsOnlyTheLatestConfiguration) {
  const TwoConfigurations cases[] = {
      {"ApplySettings twice, off then on", false, false, true},
      {"ApplySettings twice, on then off", true, false, false},
      {"ApplySettings then ApplySettingsNow, off then on", false, true, true},
      {"ApplySettings then ApplySettingsNow, on then off", true, true, false},
  };
  for (const TwoConfigurations& c : cases) {
    SCOPED_TRACE(c.name);
    qrnlTestReset();
    FeedRecorder::Reset();
    TestOwner owner(Tables().recording);
    owner.StartRunning({Dest(true)});
    ASSERT_EQ(FeedRecorder::Chunks(), 1);

    owner.Apply([&](CSettings& s) { SetOn(s, c.first_on); });
    if (c.second_now)
      owner.ApplyNow([&](CSettings& s) { SetOn(s, c.second_on); });
    else
      owner.Apply([&](CSettings& s) { SetOn(s, c.second_on); });
    owner.Chunk();
    EXPECT_EQ(FeedRecorder::Chunks(), c.second_on ? 2 : 1);
    // Later chunks keep that configuration: nothing else is pending.
    owner.Chunk();
    EXPECT_EQ(FeedRecorder::Chunks(), c.second_on ? 3 : 1);
  }
}

TEST_F(StageHandOver, ApplySettingsNowIsInForceFromTheNextChunk) {
  TestOwner owner(Tables().recording);
  owner.StartRunning({Dest(false)});
  ASSERT_EQ(FeedRecorder::Chunks(), 0);
  owner.ApplyNow([](CSettings& s) { SetOn(s, true); });
  owner.Chunk();
  EXPECT_EQ(FeedRecorder::Chunks(), 1);
}

TEST_F(StageHandOver, NothingIsAdoptedWithoutAChunk) {
  TestOwner owner(Tables().recording);
  owner.StartRunning({Dest(true)});
  owner.Apply([](CSettings& s) { SetOn(s, false); });
  // The status already reports the pending configuration.
  EXPECT_EQ(owner.Refresh().quality.status, kOk);
  EXPECT_TRUE(owner.Refresh().quality.active);
  EXPECT_EQ(FeedRecorder::Chunks(), 1);
}

// A feed table whose int setter can be held inside Configure, so that a chunk arrives
// while a control thread is still preparing its configuration.
class HeldSetter {
 public:
  static CEncoderLibrary* Table() {
    return TableWith<&CEncoderLibrary::qrnlEncoderSetIntSetting, &Held>();
  }
  static void Arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    inside_ = false;
    released_ = false;
  }
  static void WaitInside() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [] { return inside_; });
  }
  static void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  static void Held(QrnlHandle handle, const int* key, const std::int32_t* value) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (armed_) {
        armed_ = false;
        inside_ = true;
        cv_.notify_all();
        cv_.wait(lock, [] { return released_; });
      }
    }
    Tables().process->qrnlEncoderSetIntSetting(handle, key, value);
  }
  static inline std::mutex mutex_;
  static inline std::condition_variable cv_;
  static inline bool armed_ = false, inside_ = false, released_ = false;
};

TEST_F(StageHandOver, AChunkDuringConfigureFeedsThePreviousConfiguration) {
  TestOwner owner(HeldSetter::Table());
  owner.StartRunning({Dest(true)});
  ASSERT_EQ(FeedRecorder::Chunks(), 1);

  HeldSetter::Arm();
  std::thread control([&] { owner.Apply([](CSettings& s) { SetOn(s, false); }); });
  HeldSetter::WaitInside();
  owner.Chunk();  // nothing published yet: still fed with the destination on
  EXPECT_EQ(FeedRecorder::Chunks(), 2);
  HeldSetter::Release();
  control.join();
  owner.Chunk();  // adopts: no destination on any more
  EXPECT_EQ(FeedRecorder::Chunks(), 2);
}

// A control thread that holds the stage mutex for as long as it likes does not keep
// the audio thread from adopting what was published before.
TEST_F(StageHandOver, AChunkAdoptsWhileAControlThreadHoldsTheStageMutex) {
  TestOwner owner(HeldSetter::Table());
  owner.StartRunning({Dest(true)});
  ASSERT_EQ(FeedRecorder::Chunks(), 1);

  owner.Apply([](CSettings& s) { SetOn(s, false); });  // published, not adopted yet
  HeldSetter::Arm();
  std::thread control([&] { owner.Apply([](CSettings& s) { s.quality.bitrate = 400; }); });
  HeldSetter::WaitInside();  // the stage mutex is held from here on
  owner.Chunk();
  EXPECT_EQ(FeedRecorder::Chunks(), 1) << "the published configuration was not adopted";
  HeldSetter::Release();
  control.join();
}

// A host may ask for the delay from its audio callback: the answer never waits for a
// reconfiguration, however long the library takes inside it (a slow create, a host name
// that takes long to look up).
TEST_F(StageHandOver, TheDelayIsAnsweredWhileAReconfigurationIsHeld) {
  struct Held {
    const char* name;
    bool encoder_before;  // the encoder was made before the held reconfiguration
    std::function<void(TestOwner&)> reconfigure;
  };
  const Held cases[] = {
      {"the deferred start that creates the encoder", false,
       [](TestOwner& owner) { ASSERT_TRUE(owner.RunRestart()); }},
      {"a settings change", true,
       [](TestOwner& owner) { owner.Apply([](CSettings& s) { s.quality.bitrate = 400; }); }},
  };
  for (const Held& c : cases) {
    SCOPED_TRACE(c.name);
    TestOwner owner(HeldSetter::Table());
    owner.Apply([](CSettings& s) { SetOn(s, true); });
    owner.Chunk();  // asks for the deferred start
    if (c.encoder_before) {
      ASSERT_TRUE(owner.RunRestart());
    }
    HeldSetter::Arm();
    std::thread control([&] { c.reconfigure(owner); });
    HeldSetter::WaitInside();  // the stage mutex is held from here on
    DelayEstimate delay{-1, -1};
    EXPECT_TRUE(FinishesWithin(
        kHangDeadline, [&] { delay = owner.Stage().GetDelayEstimate(""); },
        [] { HeldSetter::Release(); }))
        << "the delay waited for the reconfiguration";
    EXPECT_EQ(delay, (DelayEstimate{0, 1}));
    HeldSetter::Release();
    control.join();
  }
}

// An int setter that throws once when armed, as an allocation failure inside Configure
// would.
struct ThrowingSetter {
  static inline std::atomic<bool> armed{false};
  static void Set(QrnlHandle handle, const int* key, const std::int32_t* value) {
    if (armed.exchange(false)) throw std::bad_alloc();
    Tables().process->qrnlEncoderSetIntSetting(handle, key, value);
  }
  static CEncoderLibrary* Table() {
    return TableWith<&CEncoderLibrary::qrnlEncoderSetIntSetting, &Set>();
  }
};

TEST_F(StageHandOver, AFailedConfigureReachesTheCallerAndFreesTheStage) {
  for (bool now : {false, true}) {
    SCOPED_TRACE(now ? "ApplySettingsNow" : "ApplySettings");
    qrnlTestReset();
    FeedRecorder::Reset();
    TestOwner owner(ThrowingSetter::Table());
    owner.StartRunning({Dest(true)});
    ASSERT_EQ(FeedRecorder::Chunks(), 1);

    owner.Apply([](CSettings& s) { SetOn(s, false); });  // pending, not adopted yet
    ThrowingSetter::armed = true;
    if (now)
      EXPECT_THROW(owner.ApplySettingsNow(), std::bad_alloc);
    else
      EXPECT_THROW(owner.ApplySettings(), std::bad_alloc);
    // The stage mutex was released on the way out, and the configuration published
    // before is still published: the next chunk adopts it.
    owner.Chunk();
    ASSERT_EQ(FeedRecorder::Chunks(), 1);
    // The next pass completes.
    owner.Apply([](CSettings& s) { SetOn(s, true); });
    owner.Chunk();
    EXPECT_EQ(FeedRecorder::Chunks(), 2);
  }
}

}  // namespace
