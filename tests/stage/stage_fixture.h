// Fixtures of the processing-stage tests.
//
// The stand-in encoder library is loaded once per process from beside the test
// executable and reset before every test, so its journal holds only the test's calls.
//
// TestOwner is a processing host object whose stage is a CEncoderStage of the CPU
// build (SSE2 unless a test chooses another) bound to the encoder table a test
// chooses: the process-wide one, or a copy whose feed records what it receives
// (FeedRecorder) before it hands the chunk on.
//
//   TestOwner owner(Tables().recording);
//   owner.Apply([](CSettings& s) { s.targets.dests = {Dest(true)}; });
//   owner.Chunk();                 // first audio: capture and restart request
//   owner.RunRestart();            // plays the owner's deferred start
//   owner.Chunk();                 // adopted and fed
//   EXPECT_EQ(FeedRecorder::Chunks(), 1);
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encoder/encoder_library.h"
#include "host/cloud_processing.h"
#include "processing/builds/chunk_kernels.h"
#include "settings/enums.h"
#include "settings/process_vars.h"
#include "support/fake_thread_sched.h"

// The status codes as the status record holds them.
inline constexpr std::int32_t kOk = static_cast<std::int32_t>(general_status::OK);
inline constexpr std::int32_t kOff = static_cast<std::int32_t>(general_status::Off);
inline constexpr std::int32_t kMissingLibrary =
    static_cast<std::int32_t>(general_status::MissingLibrary);
inline constexpr std::int32_t kWaitingAudio =
    static_cast<std::int32_t>(general_status::WaitingAudio);
inline constexpr std::int32_t kCreating = static_cast<std::int32_t>(general_status::Creating);

// Encoder tables for the tests. `process` is the process-wide table; the others are
// copies of it with one entry replaced.
struct TestTables {
  CEncoderLibrary* process;    // the stand-in as the plug-in binds it
  CEncoderLibrary* recording;  // feed recorded by FeedRecorder, then handed on
  CEncoderLibrary* missing;    // a table that was never loaded
};
// [control-thread] Loads the stand-in on first use.
const TestTables& Tables();

// [control-thread] A copy of the recording table with the entry `Member` replaced by
// `Function`: TableWith<&CEncoderLibrary::qrnlEncoderFeedMpx, &MyFeed>(). Made on first
// use, kept for the process.
template <auto Member, auto Function>
CEncoderLibrary* TableWith() {
  static CEncoderLibrary table = [] {
    CEncoderLibrary t = *Tables().recording;
    t.*Member = Function;
    return t;
  }();
  return &table;
}

// What the recording feeds received. Written by the audio thread, read after it.
class FeedRecorder {
 public:
  static void Reset();
  static long long Chunks();
  // The samples and frame count of the last fed chunk.
  static std::vector<float> LastChunk();
  static int LastFrames();
  static void* LastHandle();
  // Where the fed samples were: the stage's own chunk buffer.
  static const float* LastAddress();
  static void Record(void* handle, const float* samples, int frames);
};

// One destination of the settings.
CDestSettings Dest(bool on, const std::string& host = "192.0.2.1", int port = 8854, bool qos = true,
                   const std::string& iface = "", int ttl = 8);

class TestOwner final : public CCloudProcessing {
 public:
  // A stage of `build` for `frames` frames per chunk bound to `library`. The
  // processor must run `build` (ChunkBuildRunsHere).
  explicit TestOwner(CEncoderLibrary* library, int frames = 128,
                     ChunkBuild build = ChunkBuild::kSse2);
  ~TestOwner() override;

  CProcessStage* CreateStages(std::int32_t frames) override;

  CProcessStage& Stage() { return *GetStage(); }

  // Edits the settings under the settings mutex.
  void Edit(const std::function<void(CSettings&)>& edit);
  // Edits, then ApplySettings (or ApplySettingsNow).
  void Apply(const std::function<void(CSettings&)>& edit);
  void ApplyNow(const std::function<void(CSettings&)>& edit);
  // The status record after a refresh under the settings mutex.
  CVuStatus Refresh();

  // One chunk of `value` samples through ProcessAudioChunk.
  void Chunk(float value = 0.25f);
  void Chunk(const std::vector<float>& samples);
  // Carries out a pending restart request as the owner's timer would; false when none.
  bool RunRestart();
  // Settings, first chunk, deferred start, one more chunk: the encoder is then fed.
  void StartRunning(const std::vector<CDestSettings>& dests);

 private:
  CEncoderLibrary* library_;
  ChunkBuild build_;
};

// Journal lines of the stand-in that start with `prefix`.
std::vector<std::string> JournalWith(const std::string& prefix);
// Journal lines that start with any of the setting calls (int, bool, float).
std::vector<std::string> SettingCalls();

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes every thread's priority and affinity read as these values. Until a test
  // calls it they read 0 and 0, so nothing depends on the machine's scheduling.
  void FixThreadQueries(std::int32_t priority, std::uint64_t mask) {
    sched_.SetPriority(priority);
    sched_.SetAffinity(mask);
  }

 private:
  FakeThreadSched sched_{0, 0};
};
