// The per-chunk cost of the processing stage's audio path in every CPU build the
// processor runs: adoption check, copy, validity sum and feed. With a feed that
// does nothing (which isolates the stage itself) and with the stand-in encoder
// library's feed (one UDP datagram per chunk).
//
// Names: StageChunk/<build>/<N>/<feed>. scripts/bench-stage runs them with
// repetitions and prints each build's ratio to SSE2.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "encoder/encoder_library.h"
#include "host/cloud_processing.h"
#include "processing/builds/build_choice.h"
#include "processing/builds/chunk_kernels.h"
#include "processing/process_stage.h"
#include "processing/stage_factory.h"

namespace {

void NoOpFeed(QrnlHandle, const float*, int) {}

// A processing host object with a stage of one build and frame count bound to
// `library`.
class BenchOwner final : public CCloudProcessing {
 public:
  BenchOwner(ChunkBuild build, int frames, CEncoderLibrary* library)
      : CCloudProcessing(false, CPluginParameters()) {
    SetProcessChunkFrames(frames);
    ExchangeStage(FindStageMaker(build, frames)(this, &Vars(), library));
  }
  ~BenchOwner() override { delete ExchangeStage(nullptr); }
  CProcessStage* CreateStages(std::int32_t) override { return nullptr; }
};

// Loads the stand-in once; null when it is not beside the benchmark.
CEncoderLibrary* Library(bool no_op_feed) {
  static const bool loaded = (LoadEncoderLibrary(), g_encoder_library.loaded);
  if (!loaded) return nullptr;
  static CEncoderLibrary no_op = [] {
    CEncoderLibrary table = g_encoder_library;
    table.qrnlEncoderFeedMpx = &NoOpFeed;
    return table;
  }();
  return no_op_feed ? &no_op : &g_encoder_library;
}

// The host's input buffer, 64-byte aligned as the plug-in requires.
struct alignas(64) HostChunk {
  float samples[1024];
};

void StageChunk(benchmark::State& state, ChunkBuild build, int frames, bool no_op_feed) {
  CEncoderLibrary* library = Library(no_op_feed);
  if (!library) {
    state.SkipWithError("the stand-in encoder library is not beside the benchmark");
    return;
  }
  BenchOwner owner(build, frames, library);
  {
    std::lock_guard<std::mutex> lock(owner.SettingsMutex());
    CDestSettings dest;
    dest.on = true;
    dest.host = "127.0.0.1";
    dest.port = 9;  // discard: nobody listens
    owner.Vars().settings.targets.dests = {dest};
  }
  auto chunk = std::make_unique<HostChunk>();
  for (int i = 0; i < frames; ++i) chunk->samples[i] = static_cast<float>(i % 64) / 64.0f - 0.5f;
  CProcessStage& stage = *owner.GetStage();
  stage.ProcessAudioChunk(chunk->samples, nullptr);  // first audio: deferred start wanted
  if (owner.TakeRestartRequest()) owner.StartStage();
  stage.ProcessAudioChunk(chunk->samples, nullptr);  // adopts the encoder

  for (auto _ : state) {
    stage.ProcessAudioChunk(chunk->samples, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * frames / 192000.0, benchmark::Counter::kIsRate);
}

const bool g_registered = [] {
  for (bool no_op_feed : {true, false}) {
    for (int frames : {128, 1024}) {
      for (ChunkBuild build : kChunkBuilds) {
        if (!ChunkBuildRunsHere(build)) continue;
        const std::string name = std::string("StageChunk/") + ChunkBuildName(build) + "/" +
                                 std::to_string(frames) + (no_op_feed ? "/noop" : "/standin");
        benchmark::RegisterBenchmark(name.c_str(), StageChunk, build, frames, no_op_feed);
      }
    }
  }
  return true;
}();

}  // namespace
