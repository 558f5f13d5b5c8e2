// The exit mode: the process must end when it exits while other threads are inside the
// plug-in. Each of 20 children loads the plug-in, starts a thread that loops StaticInit
// and StaticExit and one that loops CheckCompatibility (which logs through the host log
// sink), and calls exit(3) from the main thread while they run. On Windows, ExitProcess
// kills the threads, perhaps while one holds one of the plug-in's locks, before the
// plug-in's exit-time clean-up runs; on Linux the clean-up runs while they still run.
// Either way the child must end with 3 within its deadline; a child still running then
// is killed and the mode fails.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "load_cycles/child_process.h"
#include "load_cycles/load_host.h"

namespace loadhost {

namespace {

constexpr int kExits = 20;
constexpr int kExitCode = 3;
constexpr long kRoundsBeforeExit = 50;  // the thread is in full swing by then
constexpr auto kChildDeadline = std::chrono::seconds(60);
constexpr auto kRoundsDeadline = std::chrono::seconds(30);

// Nothing the exit destroys: the log function only counts, and the exit's clean-up of
// this program's own objects must not race with the thread.
std::atomic<long> g_lines{0};
std::atomic<long> g_rounds{0};

void CountLine(std::int32_t, const char*) { g_lines.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

int RunExitChild(const Options& options) {
  Plugin plugin;
  std::string error;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error)) {
    Say("FAILED: " + error);
    return 1;
  }
  const PluginDescriptor* d = plugin.d;
  d->SetLogLevel(10);
  d->SetLoggerCallback(&CountLine);
  // One thread brackets the library's use as fast as it can, so that it holds the
  // library's lock much of the time; another logs through the host log sink.
  std::thread([d] {
    for (;;) {
      d->StaticInit();
      d->StaticExit();
      g_rounds.fetch_add(1, std::memory_order_relaxed);
    }
  }).detach();
  std::thread([d] {
    for (;;) CheckAcceptedHost(*d);
  }).detach();
  const auto end = std::chrono::steady_clock::now() + kRoundsDeadline;
  while (g_rounds.load(std::memory_order_relaxed) < kRoundsBeforeExit) {
    if (std::chrono::steady_clock::now() > end) {
      Say("FAILED: the thread made no progress in the plug-in");
      std::_Exit(1);
    }
    std::this_thread::yield();
  }
  if (g_lines.load() == 0) {
    Say("FAILED: the plug-in's lines did not reach the host");
    std::_Exit(1);
  }
  std::exit(kExitCode);
}

int RunExitRace(const Options& options) {
  int wine_reruns_left = 1;
  for (int i = 1; i <= kExits; ++i) {
    std::string error;
    const int code =
        RunSelfToExit({"exit-child", "--source", options.source.string()}, kChildDeadline, wine_reruns_left, error);
    if (code != kExitCode) {
      Say("FAILED: exit " + std::to_string(i) + " of " + std::to_string(kExits) + ": " +
          (code == -1 ? error : "exit code " + std::to_string(code) + " instead of 3"));
      return 1;
    }
  }
  Say(std::to_string(kExits) + " processes that exited while a thread was in the plug-in ended with " +
      std::to_string(kExitCode));
  return 0;
}

}  // namespace loadhost
