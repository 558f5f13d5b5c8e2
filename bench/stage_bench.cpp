// The per-chunk cost of the processing stage's audio path (SSE2 build): adoption
// try-lock, copy, validity sum and feed, with the stand-in encoder library's feed
// (one UDP datagram per chunk) and with a feed that does nothing, which isolates the
// stage itself.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <vector>

#include "encoder/encoder_library.h"
#include "host/cloud_processing.h"
#include "processing/builds/chunk_kernels.h"
#include "processing/encoder_stage.h"

namespace {

void NoOpFeed(QrnlHandle, const float*, int) {}

// A processing host object with an SSE2 stage of N frames bound to `library`.
template <int N>
class BenchOwner final : public CCloudProcessing {
 public:
  explicit BenchOwner(CEncoderLibrary* library) : CCloudProcessing(false, CPluginParameters()) {
    SetProcessChunkFrames(N);
    ExchangeStage(new CEncoderStage<N, isa_sse2::Kernels>(this, &Vars(), library));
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

template <int N>
void BM_StageChunk(benchmark::State& state, bool no_op_feed) {
  CEncoderLibrary* library = Library(no_op_feed);
  if (!library) {
    state.SkipWithError("the stand-in encoder library is not beside the benchmark");
    return;
  }
  BenchOwner<N> owner(library);
  {
    std::lock_guard<std::mutex> lock(owner.SettingsMutex());
    CDestSettings dest;
    dest.on = true;
    dest.host = "127.0.0.1";
    dest.port = 9;  // discard: nobody listens
    owner.Vars().settings.targets.dests = {dest};
  }
  std::vector<float> chunk(N);
  for (int i = 0; i < N; ++i)
    chunk[static_cast<std::size_t>(i)] = static_cast<float>(i % 64) / 64.0f - 0.5f;
  CProcessStage& stage = *owner.GetStage();
  stage.ProcessAudioChunk(chunk.data(), nullptr);  // first audio: deferred start wanted
  if (owner.TakeRestartRequest()) owner.StartStage();
  stage.ProcessAudioChunk(chunk.data(), nullptr);  // adopts the encoder

  for (auto _ : state) {
    stage.ProcessAudioChunk(chunk.data(), nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * N / 192000.0, benchmark::Counter::kIsRate);
}

void BM_StageChunk128_NoOpFeed(benchmark::State& state) { BM_StageChunk<128>(state, true); }
void BM_StageChunk1024_NoOpFeed(benchmark::State& state) { BM_StageChunk<1024>(state, true); }
void BM_StageChunk128_StandinFeed(benchmark::State& state) { BM_StageChunk<128>(state, false); }
void BM_StageChunk1024_StandinFeed(benchmark::State& state) { BM_StageChunk<1024>(state, false); }
BENCHMARK(BM_StageChunk128_NoOpFeed);
BENCHMARK(BM_StageChunk1024_NoOpFeed);
BENCHMARK(BM_StageChunk128_StandinFeed);
BENCHMARK(BM_StageChunk1024_StandinFeed);

}  // namespace
