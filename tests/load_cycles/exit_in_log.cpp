// The exit-in-log mode: a host component whose exit-time clean-up calls the plug-in
// (host_exit_module.cpp) must let the process end although a thread was inside the
// host's log function when the exit began: on Windows ExitProcess kills that thread
// while the plug-in's delivery holds its lock. Each of 20 children starts the
// component, sends a thread into its log function and calls exit(3); the parent wants
// exit code 3 within a deadline.
//
// The children vary what the clean-up calls first (StaticExit or SetLoggerCallback) and,
// on Windows, which module was loaded first: the one loaded last is detached first, so
// the component's clean-up runs either before the plug-in's own detach (the loader's
// flag alone says that the process ends) or after it. On Linux the component is loaded
// first, as a component that loads the plug-in is: exit() reaches the plug-in's
// clean-up before the component's, and the thread in the log function is not killed.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "load_cycles/child_process.h"
#include "load_cycles/load_host.h"

namespace loadhost {

namespace {

constexpr int kExits = 20;
constexpr int kExitCode = 3;
constexpr auto kChildDeadline = std::chrono::seconds(60);
constexpr auto kInsideDeadline = std::chrono::seconds(30);

#ifdef _WIN32
constexpr bool kBothLoadOrders = true;
#else
constexpr bool kBothLoadOrders = false;
#endif

int ChildFailed(const std::string& text) {
  Say("FAILED: " + text);
  std::_Exit(1);
}

}  // namespace

int RunExitInLogChild(const Options& options) {
  const int variant = std::atoi(options.row.c_str());
  const bool exit_first = variant % 2 == 0;
  const bool component_first = !kBothLoadOrders || variant / 2 % 2 == 0;
  const std::filesystem::path component_file =
      ExecutableFolder() / ("host_exit_module" + std::filesystem::path(kPluginFile).extension().string());
  std::string error;
  Plugin plugin;
  void* component = nullptr;
  if (component_first) component = OpenLibrary(component_file, error);
  if (!LoadPlugin(options.source / kPluginFile, plugin, error)) ChildFailed(error);
  if (!component_first) component = OpenLibrary(component_file, error);
  const auto use = reinterpret_cast<int (*)(const PluginDescriptor*, int)>(
      component ? LibraryExport(component, "host_exit_module_use") : nullptr);
  const auto inside = reinterpret_cast<int (*)()>(component ? LibraryExport(component, "host_exit_module_inside") : nullptr);
  if (use == nullptr || inside == nullptr) ChildFailed("the host component did not load: " + error);
  if (use(plugin.d, exit_first ? 1 : 0) != 1) ChildFailed("the component's StaticInit failed");
  const PluginDescriptor* d = plugin.d;
  std::thread([d] { CheckAcceptedHost(*d); }).detach();
  const auto end = std::chrono::steady_clock::now() + kInsideDeadline;
  while (inside() == 0) {
    if (std::chrono::steady_clock::now() > end) ChildFailed("no thread reached the log function");
    std::this_thread::yield();
  }
  std::exit(kExitCode);
}

int RunExitInLog(const Options& options) {
  int wine_reruns_left = 1;
  for (int i = 0; i < kExits; ++i) {
    std::string error;
    const int code =
        RunSelfToExit({"exit-in-log-child", "--row", std::to_string(i), "--source", options.source.string()},
                      kChildDeadline, wine_reruns_left, error);
    if (code != kExitCode) {
      Say("FAILED: exit " + std::to_string(i + 1) + " of " + std::to_string(kExits) + ": " +
          (code == -1 ? error : "exit code " + std::to_string(code) + " instead of 3"));
      return 1;
    }
  }
  Say(std::to_string(kExits) + " processes whose host component ended its use at exit, with a thread " +
      "inside the log function, ended with " + std::to_string(kExitCode));
  return 0;
}

}  // namespace loadhost
