// The state file: a save with nothing changed (a compare only), a save of a change to a
// directory, and the load of a typical file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "host/mpx_processing.h"
#include "host/plugin_parameters.h"
#include "storage/preset_provider_directory.h"

namespace {

namespace fs = std::filesystem;

// A processing host object whose state lives in a fresh directory with one destination.
struct StateBench {
  StateBench() : dir(fs::temp_directory_path() / ("plugqrnl_state_bench_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
    fs::create_directories(dir);
    provider = std::make_shared<CPreset_Provider_Directory>();
    OpenStateDirectory(*provider, dir);
    processing = std::make_unique<CMpxProcessing>(false, parameters, 256);
    processing->SetStorageProvider(provider);
    {
      std::lock_guard<std::mutex> lock(processing->SettingsMutex());
      CDestSettings dest;
      dest.on = true;
      dest.host = "192.0.2.1";
      dest.descr = "studio";
      processing->Vars().settings.targets.dests.push_back(dest);
    }
    processing->RestoreState();  // no file yet: writes the current settings
  }
  ~StateBench() {
    processing.reset();
    std::error_code error;
    fs::remove_all(dir, error);
  }
  void Toggle() {
    std::lock_guard<std::mutex> lock(processing->SettingsMutex());
    processing->Vars().settings.quality.rtp = !processing->Vars().settings.quality.rtp;
  }

  fs::path dir;
  CPluginParameters parameters;
  std::shared_ptr<CPreset_Provider_Directory> provider;
  std::unique_ptr<CMpxProcessing> processing;
};

void BM_SaveSettingsStateUnchanged(benchmark::State& state) {
  StateBench bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench.processing->StoreState());
}
BENCHMARK(BM_SaveSettingsStateUnchanged);

void BM_SaveSettingsStateChangedDirectory(benchmark::State& state) {
  StateBench bench;
  for (auto _ : state) {
    bench.Toggle();
    benchmark::DoNotOptimize(bench.processing->StoreState());
  }
}
BENCHMARK(BM_SaveSettingsStateChangedDirectory)->Unit(benchmark::kMicrosecond);

void BM_LoadStateTypicalFile(benchmark::State& state) {
  StateBench bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench.processing->RestoreState());
}
BENCHMARK(BM_LoadStateTypicalFile)->Unit(benchmark::kMicrosecond);

}  // namespace
