// A parked-log row: the host ends its use, unloads its log module on a thread of its
// own, and calls the next StaticInit on its control thread while the module's unload
// code still runs (a logger's that flushes and closes its file takes a while). The
// loader shows the unload only once it is done, so StaticInit must wait for it, and then
// drop the function: a line after StaticInit must never reach the module.
//
// The order is certain. The unload code tells that it has begun, and the control thread
// calls StaticInit only then. The unload code then waits until StaticInit is about to
// wait for the loader (the hook of the plug-in copy plugqrnl_seams), or until StaticInit
// has returned and a line followed (a plug-in that does not wait); it writes a line
// through the plug-in itself, as a logger's unload code may (the loader's thread must
// not wait for the waiting StaticInit either), and returns a few milliseconds later.
#include <atomic>
#include <chrono>
#include <thread>

#include "load_cycles/log_use.h"
#include "support/hang_guard.h"

namespace loadhost {

namespace {

constexpr auto kStepDeadline = std::chrono::seconds(20);
// After the hook: StaticInit reaches its wait within it on a machine that is not busy.
constexpr auto kUnloadTail = std::chrono::milliseconds(3);

std::atomic<bool> g_unload_begun{false};
std::atomic<bool> g_init_waits{false};
std::atomic<bool> g_init_done{false};
std::atomic<long> g_late_lines{0};
std::atomic<const PluginDescriptor*> g_plugin{nullptr};

// The module's unload code, on the unloading thread, inside the loader.
void UnloadCode() {
  g_unload_begun.store(true);
  HoldsWithin(kStepDeadline, [] { return g_init_waits.load() || g_init_done.load(); });
  CheckAcceptedHost(*g_plugin.load());
  std::this_thread::sleep_for(kUnloadTail);
}

// Every line the module's function receives.
void OnLine() {
  if (g_unload_begun.load()) g_late_lines.fetch_add(1);
}

// The plug-in's hook, right before StaticInit waits for the loader.
void OnLoaderWait() { g_init_waits.store(true); }

}  // namespace

std::string UnloadDuringStaticInit(const Options& options) {
  Plugin plugin;
  LogModule module;
  LoaderWaitHookSetter on_loader_wait = nullptr;
  std::string error;
  if (!LoadSeamsPlugin(options, plugin, on_loader_wait, error) || !module.Load(kLogModule, error))
    return error;
  const PluginDescriptor& d = *plugin.d;
  g_plugin.store(&d);
  module.SetHooks(&OnLine, &UnloadCode);
  if (!UseOnce(d, module.Target(), error)) return error;  // ends with the last StaticExit
  on_loader_wait(&OnLoaderWait);
  std::thread unloading([&module] { module.Unload(); });
  if (!HoldsWithin(kStepDeadline, [] { return g_unload_begun.load(); })) {
    unloading.join();
    return "the module's unload code did not run";
  }
  const int initialised = d.StaticInit();
  CheckAcceptedHost(d);
  g_init_done.store(true);
  unloading.join();
  on_loader_wait(nullptr);
  if (g_late_lines.load() != 0) {
    d.SetLoggerCallback(nullptr);
    return std::to_string(g_late_lines.load()) +
           " line(s) reached the function after its module's unload had begun";
  }
  std::string result = initialised == 1 ? RunsAsAFreshLoad(d) : "StaticInit failed";
  d.StaticExit();
  UnloadPlugin(plugin);
  return result;
}

}  // namespace loadhost
