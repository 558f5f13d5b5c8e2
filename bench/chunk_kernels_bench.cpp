// Per-chunk cost of each CPU build's kernels, for N = 128 and 1024: the copy of the
// host's chunk into the stage's buffer and the validity sum in one pass (the steady
// audio path's sample work) and as two passes, each alone, and the silence fill.
// Builds the processor lacks are not registered.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "processing/builds/build_choice.h"
#include "processing/builds/chunk_kernels.h"

namespace {

struct alignas(64) Chunk {
  float samples[1024];
};

Chunk g_host;   // the host's input buffer, 64-byte aligned as the plug-in requires
Chunk g_local;  // the stage's chunk buffer

void FillHost() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> mpx(-1.0f, 1.0f);
  for (float& s : g_host.samples) s = mpx(rng);
}

void Copy(benchmark::State& state, const ChunkKernelFunctions* k) {
  for (auto _ : state) {
    k->copy(g_local.samples, g_host.samples);
    benchmark::ClobberMemory();
  }
}

void Sum(benchmark::State& state, const ChunkKernelFunctions* k) {
  k->copy(g_local.samples, g_host.samples);
  for (auto _ : state) benchmark::DoNotOptimize(k->sum(g_local.samples));
}

// The stage's steady path: copy and sum in one pass.
void CopySum(benchmark::State& state, const ChunkKernelFunctions* k) {
  for (auto _ : state) benchmark::DoNotOptimize(k->copy_sum(g_local.samples, g_host.samples));
}

// The same work as two passes, for comparison.
void CopyThenSum(benchmark::State& state, const ChunkKernelFunctions* k) {
  for (auto _ : state) {
    k->copy(g_local.samples, g_host.samples);
    benchmark::DoNotOptimize(k->sum(g_local.samples));
  }
}

void Zero(benchmark::State& state, const ChunkKernelFunctions* k) {
  for (auto _ : state) {
    k->zero(g_local.samples);
    benchmark::ClobberMemory();
  }
}

const bool g_registered = [] {
  FillHost();
  const struct {
    const char* name;
    void (*run)(benchmark::State&, const ChunkKernelFunctions*);
  } kinds[] = {{"CopySum", CopySum},
               {"CopyThenSum", CopyThenSum},
               {"Copy", Copy},
               {"Sum", Sum},
               {"Zero", Zero}};
  for (const auto& kind : kinds) {
    for (int n : {128, 1024}) {
      for (ChunkBuild b : kChunkBuilds) {
        if (!ChunkBuildRunsHere(b)) continue;
        const std::string name =
            std::string("Kernel") + kind.name + "/" + ChunkBuildName(b) + "/" + std::to_string(n);
        benchmark::RegisterBenchmark(name.c_str(), kind.run, FindChunkKernels(b, n));
      }
    }
  }
  return true;
}();

}  // namespace
