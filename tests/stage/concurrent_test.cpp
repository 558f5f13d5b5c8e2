// The stage under concurrent use: one audio thread feeding while control threads apply
// settings both ways and refresh the status. Run under ThreadSanitizer.
#include <atomic>
#include <thread>

#include "encoder_standin/standin_test_api.h"
#include "stage_fixture.h"

namespace {

using StageConcurrent = StageTest;

TEST_F(StageConcurrent, AudioFeedsEveryChunkWhileControlThreadsReconfigure) {
  constexpr long long kChunks = 8000;
  TestOwner owner(Tables().recording);
  owner.StartRunning({Dest(true, "127.0.0.1", 9)});
  FeedRecorder::Reset();

  std::atomic<bool> done{false};
  std::atomic<long long> configurations{0}, refreshes{0};

  // Every configuration keeps the first destination on, so every chunk must be fed.
  auto reconfigure = [&](bool now) {
    int round = 0;
    while (!done.load()) {
      ++round;
      owner.Edit([&](CSettings& s) {
        s.quality.bitrate = round % 2 ? 320 : 800;
        s.quality.version = round % 3 ? 4 : 5;
        s.targets.dests = {Dest(true, "127.0.0.1", 9, round % 2 == 0)};
        if (round % 4 == 0) s.targets.dests.push_back(Dest(true, "127.0.0.1", 10));
      });
      if (now)
        owner.ApplySettingsNow();
      else
        owner.ApplySettings();
      configurations.fetch_add(1);
    }
  };
  std::thread later([&] { reconfigure(false); });
  std::thread at_once([&] { reconfigure(true); });
  std::thread status([&] {
    while (!done.load()) {
      const CVuStatus vu = owner.Refresh();
      EXPECT_EQ(vu.quality.status, kOk);
      EXPECT_EQ(owner.Stage().GetDelayEstimate("").second, 1);
      EXPECT_TRUE(owner.Stage().GetOperatingState());
      refreshes.fetch_add(1);
    }
  });
  // The audio thread never waits for the control threads, so on a slow machine it can
  // finish kChunks before they have run once: it goes on until each has.
  long long fed = 0;
  std::thread audio([&] {
    std::vector<float> chunk(128);
    for (; fed < kChunks || configurations.load() == 0 || refreshes.load() == 0; ++fed) {
      chunk[static_cast<std::size_t>(fed % 128)] = static_cast<float>(fed % 100) / 100.0f;
      owner.Stage().ProcessAudioChunk(chunk.data(), nullptr);
    }
    done.store(true);
  });
  audio.join();
  later.join();
  at_once.join();
  status.join();

  EXPECT_EQ(FeedRecorder::Chunks(), fed) << "no chunk may be lost";
  EXPECT_EQ(qrnlTestFedChunks(FeedRecorder::LastHandle()), fed + 1);
}

}  // namespace
