// The cost of the plug-in's C boundary: one chunk through the descriptor's ProcessAudio
// slot against the processing host object's and the stage's own entries (the frame's
// overhead per chunk is the difference), and one JSON command through ProcessJson.
#include <benchmark/benchmark.h>

#include "plugin/plugin_callbacks.h"
#include "plugin/plugin_instance.h"

namespace {

constexpr std::uint32_t kFrames = 256;

// One instance of 256 frames without storage or host services, made through the
// descriptor like a host makes it; it lives to the end of the program.
PluginInstance* BenchInstance() {
  static PluginInstance* const instance = [] {
    const PluginDescriptor* d = VORTAN_Plugin_Init();
    d->StaticInit();
    CPluginParameters* parameters = d->NewParameters();
    PluginInstance* created = d->CreateInstance3(nullptr, "", "bench", "", "", nullptr, parameters, kFrames);
    d->FreeParameters(parameters);
    return created;
  }();
  return instance;
}

struct alignas(64) BenchChunk {
  float in[kFrames] = {};
  float out[kFrames] = {};
};

void BM_ProcessAudioThroughTheSlot(benchmark::State& state) {
  const PluginDescriptor* d = VORTAN_Plugin_Init();
  PluginInstance* instance = BenchInstance();
  BenchChunk chunk;
  for (auto _ : state) {
    d->ProcessAudio(instance, chunk.in, chunk.out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ProcessAudioThroughTheSlot);

void BM_ProcessAudioChunkOfTheHostObject(benchmark::State& state) {
  CMpxProcessing& processing = BenchInstance()->processing;
  BenchChunk chunk;
  for (auto _ : state) {
    processing.ProcessAudioChunk(chunk.in, chunk.out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ProcessAudioChunkOfTheHostObject);

void BM_ProcessAudioChunkOfTheStage(benchmark::State& state) {
  CProcessStage* stage = BenchInstance()->processing.GetStage();
  BenchChunk chunk;
  for (auto _ : state) {
    stage->ProcessAudioChunk(chunk.in, chunk.out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ProcessAudioChunkOfTheStage);

void BM_ProcessJsonThroughTheBoundary(benchmark::State& state, const char* request) {
  const PluginDescriptor* d = VORTAN_Plugin_Init();
  PluginClient* client = d->NewClient(BenchInstance());
  int changed = 0;
  for (auto _ : state) {
    char* answer = d->ProcessJson(client, request, &changed);
    benchmark::DoNotOptimize(answer);
    d->FreeJsonAnswer(answer);
  }
  d->DeleteClient(client);
}
BENCHMARK_CAPTURE(BM_ProcessJsonThroughTheBoundary, get, R"({"get":null})");
BENCHMARK_CAPTURE(BM_ProcessJsonThroughTheBoundary, change, R"({"change":null})");
BENCHMARK_CAPTURE(BM_ProcessJsonThroughTheBoundary, set,
                  R"({"set":{"settings":{"quality":{"bitrate":"448"}}}})");

}  // namespace
