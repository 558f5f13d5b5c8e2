// The host object's audio entry per chunk, idle and under control traffic: a real
// processing instance of 128 frames per chunk with the stand-in encoder library
// feeding one destination. Under traffic two JSON clients send "set", "change" and
// "get" and a control thread applies settings both ways and refreshes the status, all
// the time the chunks run.
//
// The chunks come at the pace of a 192 kHz stream, as a host's audio thread delivers
// them: faster, the stand-in's bounded send queue would overflow and its cheaper drop
// path would be measured. Each chunk is timed on its own; the counters give the median
// and the 99.9th percentile in nanoseconds per chunk. A run takes about 7 s.
// Names: AudioEntry/idle, AudioEntry/traffic.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "encoder/encoder_library.h"
#include "host/json_client_state.h"
#include "host/mpx_processing.h"
#include "host/plugin_parameters.h"

namespace {

constexpr int kFrames = 128;
constexpr std::chrono::nanoseconds kChunkPeriod{1'000'000'000LL * kFrames / 192000};

std::string Ask(CCloudProcessing& processing, CJsonClientState& client, const std::string& text) {
  bool changed = false;
  return processing.ProcessJson(text, client.last_sent, client.full_dump, changed);
}

// The control traffic of a busy host: two clients and a control thread, until stopped.
class ControlTraffic {
 public:
  explicit ControlTraffic(CCloudProcessing& processing) {
    for (int c = 0; c < 2; ++c)
      threads_.emplace_back([this, &processing, c] {
        CJsonClientState client;
        for (int round = 0; !stop_.load(); ++round) {
          Ask(processing, client,
              R"({"set":{"settings":{"recovery":{"redundancy_delay":)" +
                  std::to_string(10 + c * 100 + round % 50) + "}}}}");
          Ask(processing, client, R"({"change":null})");
          Ask(processing, client, R"({"get":{"settings":{"quality":null}}})");
        }
      });
    threads_.emplace_back([this, &processing] {
      for (int round = 0; !stop_.load(); ++round) {
        if (round % 2)
          processing.ApplySettingsNow();
        else
          processing.ApplySettingsTry();
        processing.RefreshStatus();
      }
    });
  }
  ~ControlTraffic() {
    stop_.store(true);
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

double Percentile(std::vector<double>& sorted, double fraction) {
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
  return sorted[index];
}

void AudioEntry(benchmark::State& state, bool traffic) {
  static const bool loaded = (LoadEncoderLibrary(), g_encoder_library.loaded);
  if (!loaded) {
    state.SkipWithError("the stand-in encoder library is not beside the benchmark");
    return;
  }
  CMpxProcessing processing(false, CPluginParameters(), kFrames);
  CJsonClientState setup;
  Ask(processing, setup,
      R"({"set":{"settings":{"targets":{"dests":[{"on":true,"host":"127.0.0.1","port":9}]}}}})");
  alignas(64) float chunk[kFrames];
  for (int i = 0; i < kFrames; ++i) chunk[i] = static_cast<float>(i % 64) / 64.0f - 0.5f;
  processing.ProcessAudioChunk(chunk, nullptr);  // first audio: deferred start wanted
  if (processing.TakeRestartRequest()) processing.StartStage();
  processing.ProcessAudioChunk(chunk, nullptr);  // adopts the encoder

  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(state.max_iterations));
  {
    std::unique_ptr<ControlTraffic> control;
    if (traffic) control = std::make_unique<ControlTraffic>(processing);
    auto due = std::chrono::steady_clock::now();
    for (auto _ : state) {
      due += kChunkPeriod;
      std::this_thread::sleep_until(due);
      const auto start = std::chrono::steady_clock::now();
      processing.ProcessAudioChunk(chunk, nullptr);
      const auto end = std::chrono::steady_clock::now();
      const std::chrono::duration<double> took = end - start;
      state.SetIterationTime(took.count());
      times.push_back(took.count() * 1e9);
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ns"] = Percentile(times, 0.5);
  state.counters["p99.9_ns"] = Percentile(times, 0.999);
  state.counters["max_ns"] = times.back();
}

// The time column is the mean time per chunk, without the waits between chunks.
BENCHMARK_CAPTURE(AudioEntry, idle, false)->Iterations(10000)->UseManualTime();
BENCHMARK_CAPTURE(AudioEntry, traffic, true)->Iterations(10000)->UseManualTime();

}  // namespace
