// The state file: a save with nothing changed (a compare only), a save of a change to a
// directory, and the load of a typical file. The first save of a storage and a later
// one, in an empty folder and in one that holds many other files: only the first save
// (and one an hour later) lists the folder for what killed writers left.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "host/mpx_processing.h"
#include "host/plugin_parameters.h"
#include "storage/preset_provider_directory.h"

namespace {

namespace fs = std::filesystem;

fs::path NewFolder(const std::string& purpose) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("plugqrnl_state_bench_" + purpose + "_" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  return dir;
}

// A folder with `others` empty files of other names in it, made at its first use and
// shared by every benchmark of the run, since making 100,000 files takes seconds.
const fs::path& FolderWith(std::int64_t others) {
  struct Folders {
    ~Folders() {
      std::error_code error;
      for (const auto& made : by_count) fs::remove_all(made.second, error);
    }
    std::map<std::int64_t, fs::path> by_count;
  };
  static Folders folders;
  if (const auto found = folders.by_count.find(others); found != folders.by_count.end())
    return found->second;
  const fs::path dir = NewFolder(std::to_string(others) + "_others");
  for (std::int64_t i = 0; i < others; ++i) std::ofstream(dir / ("other-" + std::to_string(i) + ".dat"));
  return folders.by_count.emplace(others, dir).first->second;
}

// A processing host object whose state lives in `folder`, with one destination. It has
// not saved yet.
struct StateBench {
  explicit StateBench(const fs::path& folder) {
    provider = std::make_shared<CPreset_Provider_Directory>();
    OpenStateDirectory(*provider, folder);
    processing = std::make_unique<CMpxProcessing>(false, parameters, 256);
    processing->SetStorageProvider(provider);
    std::lock_guard<std::mutex> lock(processing->SettingsMutex());
    CDestSettings dest;
    dest.on = true;
    dest.host = "192.0.2.1";
    dest.descr = "studio";
    processing->Vars().settings.targets.dests.push_back(dest);
  }
  void Toggle() {
    std::lock_guard<std::mutex> lock(processing->SettingsMutex());
    processing->Vars().settings.quality.rtp = !processing->Vars().settings.quality.rtp;
  }

  CPluginParameters parameters;
  std::shared_ptr<CPreset_Provider_Directory> provider;
  std::unique_ptr<CMpxProcessing> processing;
};

// The same in a fresh folder of its own, removed afterwards, after its first load (no
// file yet: it writes the current settings).
struct LoadedStateBench {
  LoadedStateBench() : dir(NewFolder("fresh")), bench(dir) { bench.processing->RestoreState(); }
  ~LoadedStateBench() {
    bench.processing.reset();
    std::error_code error;
    fs::remove_all(dir, error);
  }

  fs::path dir;
  StateBench bench;
};

void BM_SaveSettingsStateUnchanged(benchmark::State& state) {
  LoadedStateBench loaded;
  for (auto _ : state) benchmark::DoNotOptimize(loaded.bench.processing->StoreState());
}
BENCHMARK(BM_SaveSettingsStateUnchanged);

void BM_SaveSettingsStateChangedDirectory(benchmark::State& state) {
  LoadedStateBench loaded;
  for (auto _ : state) {
    loaded.bench.Toggle();
    benchmark::DoNotOptimize(loaded.bench.processing->StoreState());
  }
}
BENCHMARK(BM_SaveSettingsStateChangedDirectory)->Unit(benchmark::kMicrosecond);

void BM_LoadStateTypicalFile(benchmark::State& state) {
  LoadedStateBench loaded;
  for (auto _ : state) benchmark::DoNotOptimize(loaded.bench.processing->RestoreState());
}
BENCHMARK(BM_LoadStateTypicalFile)->Unit(benchmark::kMicrosecond);

// The first save of a new instance's storage, in a folder with range(0) other files.
void BM_FirstSaveOfAStorage(benchmark::State& state) {
  const fs::path& folder = FolderWith(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<StateBench>(folder);
    state.ResumeTiming();
    benchmark::DoNotOptimize(bench->processing->StoreState());
    state.PauseTiming();
    bench.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstSaveOfAStorage)->Arg(0)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// A save of a change after the storage's first, in a folder with range(0) other files.
void BM_LaterSaveOfAStorage(benchmark::State& state) {
  StateBench bench(FolderWith(state.range(0)));
  bench.processing->StoreState();
  for (auto _ : state) {
    bench.Toggle();
    benchmark::DoNotOptimize(bench.processing->StoreState());
  }
}
BENCHMARK(BM_LaterSaveOfAStorage)->Arg(0)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
