// The audio path never blocks: a real processing instance over the stand-in encoder
// library, every audio entry run inside a [[clang::nonblocking]] function, through the
// first chunk, the deferred start, thousands of steady chunks under control traffic,
// destinations switched on and off, invalid chunks and the audio-rate warning.
//
// In the rtsan configuration of scripts/test RealtimeSanitizer watches those calls: an
// allocation, a lock, a wait or a system call anywhere below an entry ends the process
// with its report. Only the first chunk's reads of the thread's priority and affinity
// are exempt (tests/realtime/rtsan.supp). In the other configurations the same
// scenario runs as an ordinary functional test.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/json_client_state.h"
#include "host/mpx_processing.h"
#include "log/log_queue.h"
#include "plugin/plugin_callbacks.h"
#include "plugin/plugin_instance.h"
#include "host/plugin_parameters.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/standin_library.h"
#include "support/udp_receiver.h"

#if defined(__clang__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::nonblocking)
#define AUDIO_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef AUDIO_NONBLOCKING
#define AUDIO_NONBLOCKING
#endif

namespace {

constexpr int kFrames = 128;
// One chunk of kFrames at 192 kHz.
constexpr std::int64_t kChunkNs = 666'667;

// One way a host reaches the audio path. Each entry owns its processing instance;
// control threads reach that instance through Processing().
class AudioEntry {
 public:
  virtual ~AudioEntry() = default;
  // [control-thread] The processing object behind the entry.
  virtual CCloudProcessing& Processing() = 0;
  // [audio-thread] One chunk of kFrames samples.
  virtual void Chunk(const float* in) = 0;
};

// The processing host object's own audio entries.
class HostObjectEntry : public AudioEntry {
 public:
  explicit HostObjectEntry(bool buffered)
      : buffered_(buffered), processing_(false, CPluginParameters(), kFrames) {}
  CCloudProcessing& Processing() override { return processing_; }
  void Chunk(const float* in) override {
    if (buffered_) {
      float* out = nullptr;
      processing_.ProcessAudioChunkBuffered(in, out);
    } else {
      processing_.ProcessAudioChunk(in, nullptr);
    }
  }

 private:
  const bool buffered_;
  CMpxProcessing processing_;
};

// The plug-in's ProcessAudio slot, with its callback frame, on an instance made through
// CreateInstance3 as a host makes it. The slot takes only 64-byte aligned buffers, so
// each chunk is copied into aligned storage first (on the audio thread, as a host's
// own buffers would be).
class PluginSlotEntry : public AudioEntry {
 public:
  PluginSlotEntry() {
    CPluginParameters parameters;
    instance_ = plugqrnl_CreateInstance3(&table_, "", "realtime", "", "", nullptr, &parameters,
                                         kFrames);
    if (instance_ == nullptr) throw std::runtime_error("CreateInstance3 failed");
  }
  ~PluginSlotEntry() override { plugqrnl_DeleteInstance(instance_); }
  CCloudProcessing& Processing() override { return instance_->processing; }
  void Chunk(const float* in) override {
    for (int i = 0; i < kFrames; ++i) in_[i] = in[i];
    plugqrnl_ProcessAudio(instance_, in_, out_);
  }

 private:
  HostServicesTable table_{};  // not reached: nothing here starts the host's services
  PluginInstance* instance_ = nullptr;
  alignas(64) float in_[kFrames] = {};
  alignas(64) float out_[kFrames] = {};
};

// Every audio entry under test.
struct EntryRow {
  const char* name;
  std::unique_ptr<AudioEntry> (*make)();
};
const EntryRow kEntries[] = {
    {"ProcessAudioChunk", [] { return std::unique_ptr<AudioEntry>(new HostObjectEntry(false)); }},
    {"ProcessAudioChunkBuffered",
     [] { return std::unique_ptr<AudioEntry>(new HostObjectEntry(true)); }},
    {"PluginProcessAudio", [] { return std::unique_ptr<AudioEntry>(new PluginSlotEntry()); }},
};

// The host's audio thread: from here on, everything the entry calls runs in the
// real-time context that RealtimeSanitizer watches.
void RunChunk(AudioEntry& entry, const float* in) AUDIO_NONBLOCKING { entry.Chunk(in); }

std::string Ask(CCloudProcessing& processing, CJsonClientState& client, std::string_view request) {
  bool changed = false;
  return processing.ProcessJson(request, client.last_sent, client.full_dump, changed);
}

std::string SetDestination(int port, bool on) {
  return R"({"set":{"settings":{"targets":{"dests":[{"on":)" + std::string(on ? "true" : "false") +
         R"(,"host":"127.0.0.1","port":)" + std::to_string(port) + "}]}}}}";
}

class RealtimeAudio : public ::testing::TestWithParam<EntryRow> {
 protected:
  void SetUp() override {
    LoadedStandinLibrary();
    ASSERT_TRUE(rx.IsOpen());
    entry = GetParam().make();
    chunk.assign(kFrames, 0.0f);
  }
  void TearDown() override {
    entry.reset();
    FlushLogQueue();
  }

  // `count` chunks of a quiet tone, the fake clock keeping the nominal rate.
  void Chunks(int count) {
    for (int i = 0; i < count; ++i) {
      chunk[static_cast<std::size_t>(i % kFrames)] = static_cast<float>(i % 64) / 256.0f;
      clock.Advance(kChunkNs);
      RunChunk(*entry, chunk.data());
    }
  }

  // Runs `chunks` chunks while `traffic` runs on `threads` control threads; each
  // thread gets its index and repeats until the chunks are done.
  template <typename Traffic>
  void ChunksUnder(int chunks, int threads, Traffic traffic) {
    std::atomic<bool> done{false};
    std::vector<std::thread> control;
    for (int t = 0; t < threads; ++t)
      control.emplace_back([&, t] {
        for (int round = 0; !done.load(); ++round) traffic(t, round);
      });
    Chunks(chunks);
    done.store(true);
    for (std::thread& thread : control) thread.join();
  }

  LogCapture log{LL_INFO};
  FakeSteadyClock clock;
  UdpReceiver rx;
  std::unique_ptr<AudioEntry> entry;
  std::vector<float> chunk;
  CJsonClientState a, b;
};

TEST_P(RealtimeAudio, TheAudioPathNeverBlocks) {
  CCloudProcessing& processing = entry->Processing();
  ASSERT_EQ(Ask(processing, a, SetDestination(rx.Port(), true)), R"({"OK":{"command":"set"}})");

  // The first chunk: nothing to feed yet; the thread's priority and affinity are read
  // and the deferred start is asked for.
  Chunks(1);
  ASSERT_TRUE(processing.TakeRestartRequest());

  // The deferred start, as the host's timer plays it, while chunks keep coming.
  ChunksUnder(200, 1, [&](int, int) {
    if (processing.TakeRestartRequest()) processing.StartStage();
  });
  processing.StartStage();
  Chunks(10);
  ASSERT_TRUE(processing.GetOperatingState());
  ASSERT_TRUE(rx.Receive().has_value()) << "the encoder was never fed";

  // Steady chunks while two JSON clients set, change and get, and a control thread
  // applies settings both ways, refreshes the status and drains the log ring.
  ChunksUnder(4000, 3, [&](int thread, int round) {
    if (thread == 2) {
      if (round % 3 == 0) processing.ApplySettingsNow();
      if (round % 3 == 1) processing.ApplySettingsTry();
      processing.RefreshStatus();
      FlushLogQueue();
      return;
    }
    CJsonClientState& client = thread == 0 ? a : b;
    const std::string set = R"({"set":{"settings":{"recovery":{"redundancy_delay":)" +
                            std::to_string(10 + thread * 100 + round % 50) + "}}}}";
    EXPECT_EQ(Ask(processing, client, set), R"({"OK":{"command":"set"}})");
    EXPECT_EQ(Ask(processing, client, R"({"change":null})").rfind(R"({"change":)", 0), 0u);
    EXPECT_EQ(Ask(processing, client, R"({"get":{"settings":{"quality":null}}})").rfind(
                  R"({"get":)", 0),
              0u);
  });

  // Destinations switched on and off (and moved) while chunks keep coming.
  ChunksUnder(1000, 1, [&](int, int round) {
    Ask(processing, a, SetDestination(round % 3 ? rx.Port() : 9, round % 2 == 0));
  });
  Ask(processing, a, SetDestination(rx.Port(), true));
  Chunks(10);

  // Invalid chunks: NaN, infinities, and finite samples whose sum overflows.
  const float kInvalid[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::max() / 2};
  log.Clear();
  for (float value : kInvalid) {
    std::vector<float> invalid(kFrames, 0.0f);
    if (value == std::numeric_limits<float>::max() / 2)
      invalid.assign(kFrames, value);
    else
      invalid[kFrames / 2] = value;
    for (int i = 0; i < 50; ++i) {
      clock.Advance(kChunkNs);
      RunChunk(*entry, invalid.data());
    }
  }
  EXPECT_EQ(log.CountContaining(" Got invalid process input -> injecting silence"),
            std::size(kInvalid) * 50);

  // The audio-rate warning: the clock jumps past the rate window.
  clock.Advance(11'000'000'000);
  Chunks(1);
  EXPECT_TRUE(log.Contains(" Audio rate is ")) << "no audio-rate warning";
}

INSTANTIATE_TEST_SUITE_P(Entries, RealtimeAudio, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<EntryRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
