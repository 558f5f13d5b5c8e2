/*
 * Checks CAudioRateWatch, which counts the frames given to Tick and warns when a ten-second window
 * strays too far from 192000 samples per second. The fixture's fake clock supplies the time, so a
 * test sets the clock first and ticks afterwards, and warnings are read back from the log capture.
 * With file_mode set the rate is not judged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/audio_rate_watch.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1000 * kMs;

class AudioRateWatchTest : public ::testing::Test {
 protected:
  // `chunks` chunks of `frames`: the first at the clock's current time, the others a
  // millisecond apart, the last exactly 10 s after the first, which closes the window.
  void RunTenSecondWindow(int chunks, std::int32_t frames = 256, bool file_mode = false) {
    const std::int64_t start = clock.Get();
    for (int i = 0; i < chunks - 1; ++i) {
      clock.Set(start + i * kMs);
      watch.Tick(frames, file_mode);
    }
    clock.Set(start + 10 * kSecond);
    watch.Tick(frames, file_mode);
  }

  // Chunks of 256 frames at the nominal 750 per second for `seconds`.
  void RunSteady(int seconds) {
    for (int i = 0; i < seconds * 750; ++i) {
      clock.Advance(4 * kSecond / 3000);  // 1.333 ms
      watch.Tick(256, false);
    }
  }

  FakeSteadyClock clock;
  LogCapture log{LL_WARN};
  CAudioRateWatch watch;
};

// The closing chunk counts too: 7613 * 256 frames in 10 s make 194892.8 per second, printed as
// 194893 and about 1.5 % fast.
TEST_F(AudioRateWatchTest, WindowRateAgainstTheOnePercentTolerance) {
  const struct {
    int chunks;
    const char* warning;  // null: no warning
  } cases[] = {
      {7500, nullptr},
      {7567, nullptr},  // 0.9 % fast
      {7613, " Audio rate is 194893 sample/sec instead of 192000"},
      {7387, " Audio rate is 189107 sample/sec instead of 192000"},
  };
  for (const auto& c : cases) {
    CAudioRateWatch fresh;
    // The helper ticks the fixture's own watch, so assigning a new one drops the previous case's
    // window.
    watch = fresh;
    log.Clear();
    RunTenSecondWindow(c.chunks);
    if (c.warning) {
      EXPECT_EQ(log.Texts(), std::vector<std::string>{c.warning}) << c.chunks;
    } else {
      EXPECT_TRUE(log.Texts().empty()) << c.chunks;
    }
  }
}

TEST_F(AudioRateWatchTest, NoWarningBeforeTenSeconds) {
  for (int i = 0; i < 20000; ++i) watch.Tick(256, false);  // all at one instant
  clock.Advance(10 * kSecond - 1);
  watch.Tick(256, false);
  EXPECT_TRUE(log.Texts().empty());
}

// About 3750 chunks spread over some 35 s give roughly 27 kHz, hence the warning; the windows at
// nominal rate after it must add none.
TEST_F(AudioRateWatchTest, PauseClosesTheWindowWithOneWarning) {
  RunSteady(5);
  clock.Advance(30 * kSecond);
  watch.Tick(256, false);
  RunSteady(25);
  EXPECT_EQ(log.CountContaining(" Audio rate is "), 1u);
}

TEST_F(AudioRateWatchTest, FileModeNeverWarns) {
  RunTenSecondWindow(50000, 256, true);
  clock.Advance(20 * kSecond);
  watch.Tick(256, true);
  EXPECT_TRUE(log.Texts().empty());
}

TEST_F(AudioRateWatchTest, ProcessingSpeedCoversTheWholeFileRun) {
  // 15000 * 128 frames are 10 s of audio at 192000, finished in 2 s of clock time, hence 5.0.
  for (int i = 0; i < 15000; ++i) watch.Tick(128, true);
  clock.Advance(2000 * kMs);
  EXPECT_EQ(watch.FormatProcessingSpeed(128), "5.0");
}

TEST_F(AudioRateWatchTest, ProcessingSpeedWithoutAudioIsZero) {
  EXPECT_EQ(watch.FormatProcessingSpeed(128), "0.0");
}

}  // namespace
