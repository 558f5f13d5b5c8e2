// Parked-log rows with the host's log function in this program while another thread is
// inside the loader. The program is never unloaded, so the StaticInit that brings its
// function back has no unload to wait for, and it must not wait for the loader at all:
// - under the host's lock: the host's control thread holds a lock of its own (its list
//   of plug-ins, say) when it begins its next use, while a scan thread loads a module
//   whose load code registers with the host and so takes that lock. A StaticInit that
//   waited for the loader would wait for ever;
// - while modules load: another thread loads and unloads a module over and over, and
//   its load and unload code takes a while. Each bracket runs while that code does, so
//   a StaticInit that waited for the loader would be held up; the plug-in copy
//   plugqrnl_seams tells when one is about to.
// The module (registering_module.c) calls this program's load_host_module_event from its
// load and unload code; there the row's own step runs. The order is certain: the control
// thread calls StaticInit only once that code has begun, and in the second row the code
// returns only once the control thread lets it (or the hook was reached).
#include <atomic>
#include <mutex>
#include <thread>

#include "load_cycles/log_use.h"
#include "support/hang_guard.h"

namespace loadhost {

namespace {

constexpr const char* kRegisteringModule = "registering_module";
constexpr auto kStepDeadline = std::chrono::seconds(20);
constexpr long kRoundsWhileModulesLoad = 20;  // half in load code, half in unload code

// What the module's load and unload code runs (1: load, 0: unload); null: nothing.
std::atomic<void (*)(int)> g_module_event{nullptr};

bool LoadAndUnloadModule(std::string& error) {
  void* module = OpenLibrary(LibraryBesideThisProgram(kRegisteringModule), error);
  if (module == nullptr) return false;
  CloseLibrary(module);
  return true;
}

// ---- Under the host's lock ----

std::mutex g_host_lock;  // the host's own
std::atomic<bool> g_registering{false};

// The module's load code registers with the host.
void Register(int loading) {
  if (loading == 0) return;
  g_registering.store(true);
  const std::lock_guard<std::mutex> lock(g_host_lock);
}

// ---- While modules load ----

std::atomic<long> g_code_entered{0};  // load and unload code begun so far
std::atomic<long> g_code_released{0};
std::atomic<bool> g_stop_loading{false};
std::atomic<long> g_loader_waits{0};

void CountLoaderWait() { g_loader_waits.fetch_add(1); }

// Slow load and unload code: returns once the control thread has run a bracket meanwhile
// (or ends the row, or a StaticInit is about to wait for the loader).
void SlowCode(int) {
  const long entry = g_code_entered.fetch_add(1) + 1;
  HoldsWithin(kStepDeadline, [entry] {
        return g_code_released.load() >= entry || g_stop_loading.load() ||
               g_loader_waits.load() != 0;
      });
}

}  // namespace

std::string ProgramFunctionUnderHostLock(const Options& options) {
  Plugin plugin;
  std::string error;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error)) return error;
  const PluginDescriptor& d = *plugin.d;
  // The first bracket loads the encoder library; the function is parked after it.
  if (!UseOnce(d, kProgramLog, error)) return error;
  g_module_event.store(&Register);
  std::unique_lock<std::mutex> host_lock(g_host_lock);
  std::string scan_error;
  std::thread scan([&scan_error] { LoadAndUnloadModule(scan_error); });
  std::string result;
  if (!HoldsWithin(kStepDeadline, [] { return g_registering.load(); }))
    result = "the module's load code did not run";
  // The scan thread is inside the loader, waiting for the host's lock.
  else if (!LineArrives(d, kProgramLog))
    result = "the host lost its lines or its level";
  host_lock.unlock();
  scan.join();
  g_module_event.store(nullptr);
  if (!scan_error.empty()) result += (result.empty() ? "" : "; ") + scan_error;
  d.SetLoggerCallback(nullptr);
  UnloadPlugin(plugin);
  return result;
}

std::string ProgramFunctionWhileModulesLoad(const Options& options) {
  Plugin plugin;
  LoaderWaitHookSetter on_loader_wait = nullptr;
  std::string error;
  if (!LoadSeamsPlugin(options, plugin, on_loader_wait, error)) return error;
  const PluginDescriptor& d = *plugin.d;
  if (!UseOnce(d, kProgramLog, error)) return error;
  on_loader_wait(&CountLoaderWait);
  g_module_event.store(&SlowCode);
  std::string load_error;
  std::thread loading([&load_error] {
    while (!g_stop_loading.load() && LoadAndUnloadModule(load_error)) {
    }
  });
  std::string result;
  for (long round = 1; round <= kRoundsWhileModulesLoad && result.empty(); ++round) {
    if (!HoldsWithin(kStepDeadline, [round] { return g_code_entered.load() >= round; })) {
      result = "the module's load and unload code did not run";
      break;
    }
    // The other thread is inside the loader, in the module's code, until released.
    const bool came_back = LineArrives(d, kProgramLog);
    if (g_loader_waits.load() != 0)
      result = "StaticInit waited for the loader, in round " + std::to_string(round);
    else if (!came_back)
      result = "the host lost its lines or its level, in round " + std::to_string(round);
    g_code_released.store(round);
  }
  g_stop_loading.store(true);
  loading.join();
  on_loader_wait(nullptr);
  g_module_event.store(nullptr);
  if (!load_error.empty()) result += (result.empty() ? "" : "; ") + load_error;
  d.SetLoggerCallback(nullptr);
  UnloadPlugin(plugin);
  return result;
}

}  // namespace loadhost

#ifdef _WIN32
#define LOAD_HOST_EXPORT __declspec(dllexport)
#else
#define LOAD_HOST_EXPORT __attribute__((visibility("default")))
#endif

// [any-thread] Called by registering_module's load code (1) and unload code (0), inside
// the loader; the module finds it among this program's exports.
extern "C" LOAD_HOST_EXPORT void load_host_module_event(int loading) {
  if (const auto event = loadhost::g_module_event.load()) event(loading);
}
