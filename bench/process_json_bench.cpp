// The cost of one JSON command through a real processing host object whose stage runs
// an encoder of the stand-in library: a full "get", a "change" with nothing changed,
// and a small "set" that reaches the encoder (its settings are pushed on every call).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "encoder/encoder_library.h"
#include "host/json_client_state.h"
#include "host/mpx_processing.h"
#include "platform/dynamic_library.h"
#include "host/plugin_parameters.h"

namespace {

constexpr int kFrames = 256;

// A processing host object with one destination on the discard port and a running
// encoder; null when the stand-in is not beside the benchmark.
std::unique_ptr<CMpxProcessing> RunningProcessing() {
  static const bool loaded = (LoadEncoderLibrary(), g_encoder_library.loaded);
  if (!loaded) return nullptr;
  auto processing = std::make_unique<CMpxProcessing>(false, CPluginParameters(), kFrames);
  CJsonClientState client;
  bool changed = false;
  processing->ProcessJson(
      R"({"set":{"settings":{"targets":{"dests":[{"on":true,"host":"127.0.0.1","port":9}]}}}})",
      client.last_sent, client.full_dump, changed);
  alignas(64) static float silence[kFrames] = {};
  processing->ProcessAudioChunk(silence, nullptr);  // first audio: deferred start wanted
  if (processing->TakeRestartRequest()) processing->StartStage();
  processing->ProcessAudioChunk(silence, nullptr);  // the encoder is fed from now on
  return processing;
}

// The stand-in journals every settings call; it is emptied outside the timing so that
// a long run does not measure a growing journal.
void ClearStandinJournal() {
  using ClearFn = void (*)();
  static const auto clear = reinterpret_cast<ClearFn>(
      PlatformGetExport(g_encoder_library.module, "qrnlTestClearJournal"));
  if (clear) clear();
}

void Run(benchmark::State& state, const char* request, const char* alternate = nullptr) {
  std::unique_ptr<CMpxProcessing> processing = RunningProcessing();
  if (!processing) {
    state.SkipWithError("the stand-in encoder library is not beside the benchmark");
    return;
  }
  CJsonClientState client;
  bool changed = false;
  processing->ProcessJson(R"({"change":null})", client.last_sent, client.full_dump, changed);
  std::int64_t n = 0;
  for (auto _ : state) {
    const char* text = (alternate && (n & 1)) ? alternate : request;
    std::string reply = processing->ProcessJson(text, client.last_sent, client.full_dump, changed);
    benchmark::DoNotOptimize(reply);
    if ((++n & 1023) == 0) {
      state.PauseTiming();
      ClearStandinJournal();
      state.ResumeTiming();
    }
  }
}

void BM_ProcessJson_GetAll(benchmark::State& state) { Run(state, R"({"get":null})"); }

void BM_ProcessJson_ChangeNothing(benchmark::State& state) { Run(state, R"({"change":null})"); }

// Alternates between two values so that every "set" changes a setting and the stage
// pushes the encoder settings again.
void BM_ProcessJson_SmallSet(benchmark::State& state) {
  Run(state, R"({"set":{"settings":{"recovery":{"redundancy_delay":32}}}})",
      R"({"set":{"settings":{"recovery":{"redundancy_delay":33}}}})");
}

// A "set" whose list of destinations has state.range(0) elements that the reader
// rejects: every one becomes a warning, read into the live settings and into the
// client's record. The time must grow with the list, not with its square.
void BM_ProcessJson_SetRejectedList(benchmark::State& state) {
  std::string request = R"({"set":{"settings":{"targets":{"dests":[)";
  for (std::int64_t i = 0; i < state.range(0); ++i)
    request += i ? R"(,{"port":"x"})" : R"({"port":"x"})";
  request += "]}}}}";
  CMpxProcessing processing(false, CPluginParameters(), kFrames);
  CJsonClientState client;
  bool changed = false;
  for (auto _ : state) {
    std::string reply =
        processing.ProcessJson(request, client.last_sent, client.full_dump, changed);
    benchmark::DoNotOptimize(reply);
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ProcessJson_GetAll);
BENCHMARK(BM_ProcessJson_ChangeNothing);
BENCHMARK(BM_ProcessJson_SmallSet);
BENCHMARK(BM_ProcessJson_SetRejectedList)
    ->RangeMultiplier(4)
    ->Range(256, 16384)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
