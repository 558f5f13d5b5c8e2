// Two processes save one state file and are killed at random moments, over and over:
// after every kill the state file holds one whole document, and what the killed writers
// left behind goes with a later save.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <random>
#include <thread>

#include "platform/module_file.h"
#include "platform/system_clock.h"
#include "save_kill/state_writer.h"
#include "storage/json_file.h"
#include "storage/preset_provider_directory.h"
#include "storage/temporary_name.h"
#include "support/child_process.h"
#include "support/fake_wall_clock.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Process starts are slow under wine; the rounds there are fewer.
#ifdef _WIN32
constexpr int kRounds = 30;
#else
constexpr int kRounds = 100;
#endif
// A busy machine starts processes slowly; nothing here depends on how slowly.
constexpr std::chrono::seconds kDeadline(60);

// Waits until both writers have tried their first save; false when one ended by itself
// or the deadline passed.
bool BothAtWork(const fs::path& folder, std::array<ChildProcess, 2>& writers,
                std::string& why) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    bool ready = true;
    for (int i = 0; i < 2; ++i) {
      if (fs::exists(savekill::ReadyMark(folder, i + 1))) continue;
      ready = false;
      if (writers[i].HasEnded()) {
        why = "writer " + std::to_string(i + 1) + " ended by itself";
        return false;
      }
    }
    if (ready) return true;
    if (std::chrono::steady_clock::now() > end) {
      why = "the writers did not start within the deadline";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(SaveKill, TwoWritersKilledAtRandomMomentsAlwaysLeaveAWholeStateFile) {
  TempDir dir;
  CPreset_Provider_Directory provider;
  ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
  ASSERT_TRUE(SaveJSONFile(provider, savekill::WriterDocument(0, 0), "state.json"));
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause_us(0, 2000);
  const std::string folder = dir.path().string();
  const fs::path program = platform::ThisModuleFile();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int writer = 1; writer <= 2; ++writer) fs::remove(savekill::ReadyMark(dir.path(), writer));
    std::array<ChildProcess, 2> writers;
    for (int i = 0; i < 2; ++i) {
      std::string error;
      ASSERT_TRUE(writers[i].Start(program, {"--writer", folder, std::to_string(i + 1)}, error))
          << error;
    }
    std::string why;
    ASSERT_TRUE(BothAtWork(dir.path(), writers, why)) << why;
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    const int first = static_cast<int>(random() % 2);
    ASSERT_TRUE(writers[first].Kill(kDeadline));
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random) / 4));
    ASSERT_TRUE(writers[1 - first].Kill(kDeadline));
    ASSERT_TRUE(savekill::HoldsAWholeState(dir.path(), why)) << why;
  }
  // Each kill leaves at most the one temporary file its writer was at.
  EXPECT_LE(TemporaryFiles(dir.path()).size(), 2u * kRounds);
  // A save long after them removes every one.
  FakeWallClock later(platform::SystemTimeMicros() +
                      static_cast<std::uint64_t>(kStaleTemporarySeconds + 60) * 1'000'000u);
  ASSERT_TRUE(SaveJSONFile(provider, savekill::WriterDocument(0, 1), "state.json"));
  EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
  std::string why;
  EXPECT_TRUE(savekill::HoldsAWholeState(dir.path(), why)) << why;
}

}  // namespace
