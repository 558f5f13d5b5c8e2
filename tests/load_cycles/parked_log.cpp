// The parked-log mode: how hosts end their use of the plug-in and begin it again, and
// what becomes of the log function and level they handed in. The plug-in stays loaded
// once loaded, so what a host hands it outlives the host's unload; it must bring a
// parked function back only when the function's module stayed loaded since the park: a
// module unloaded and loaded again, even at the same base, has lost what its host set
// up in it.
//
// One row per host pattern, each in a process of its own (a row that calls a function
// whose module is gone ends its process). The log functions live in modules of the
// test's own (host_log_module.c, and its twin, a second file of the same layout), in
// this program, or in memory made at run time, as a runtime makes for a callback.
// log_use.h says what "keeps its lines and level" and "a fresh load" check.
#include <chrono>
#include <functional>

#include "load_cycles/child_process.h"
#include "load_cycles/load_host.h"
#include "load_cycles/log_use.h"
#include "platform/code_module.h"

namespace loadhost {

namespace {

constexpr auto kRowDeadline = std::chrono::seconds(60);

#ifdef _WIN32
// The loader tells of every unload; on Linux a module loaded after both the plug-in and
// the encoder library cannot be placed once anything was unloaded.
constexpr bool kEveryModuleCanBePlaced = true;
#else
constexpr bool kEveryModuleCanBePlaced = false;
#endif

VORTAN_Plugin_Init_Fn InitExport(const Plugin& plugin) {
  return reinterpret_cast<VORTAN_Plugin_Init_Fn>(LibraryExport(plugin.library, "VORTAN_Plugin_Init"));
}

// First life of the patterns that unload: the host's function in its module, one
// bracket, then the plug-in and the module unloaded without disconnecting. `base` is
// where the module was.
bool UseAndUnload(const Options& options, std::uintptr_t& base, std::string& error) {
  Plugin plugin;
  LogModule module;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error) || !module.Load(kLogModule, error))
    return false;
  base = module.Base();
  const bool used = UseOnce(*plugin.d, module.Target(), error);
  UnloadPlugin(plugin);
  if (!module.Unload()) error = "the host's log module is still loaded";
  return used && error.empty();
}

// Where a host that brackets twice keeps its log function.
enum class LogHome {
  kModule,              // a module loaded after the plug-in, before its first use
  kModuleAfterEncoder,  // a module loaded after the first use loaded the encoder library
  kProgram,             // the program itself
};
// What sits in a namespace of its own (dlmopen, Linux): nothing, the plug-in, or the
// host's log module.
enum class Apart { kNothing, kPlugin, kLogModule };
// What happens in the same process between the two brackets: nothing, or a scan (its
// own load of the plug-in and its descriptor; it connects nothing) that also brackets,
// or that loads and unloads another library, or that meets a library that fails to load.
enum class Between { kNothing, kScan, kScanBrackets, kScanUnloads, kScanFailsToLoad };

bool Scan(Between between, const Options& options, std::string& error) {
  Plugin scan;
  if (!LoadPlugin(options.source / kPluginFile, scan, error)) return false;
  if (between == Between::kScanBrackets) {
    scan.d->StaticInit();
    scan.d->StaticExit();
  }
  if (between == Between::kScanUnloads) {
    LogModule other;
    if (!other.Load(kTwinModule, error)) return false;
    if (!other.Unload()) error = "the library the scan loaded is still loaded";
  }
  if (between == Between::kScanFailsToLoad) {
    std::string expected;
    if (void* broken = OpenLibrary(LibraryBesideThisProgram("broken_module"), expected)) {
      CloseLibrary(broken);
      error = "the broken library loaded";
    }
  }
  UnloadPlugin(scan);
  return error.empty();
}

bool LoadHostsPlugin(Apart apart, const Options& options, Plugin& plugin, std::string& error) {
#ifndef _WIN32
  if (apart == Apart::kPlugin)
    return AttachPlugin(OpenLibraryInOwnNamespace(options.source / kPluginFile, error), plugin,
                        error);
#endif
  (void)apart;
  return LoadPlugin(options.source / kPluginFile, plugin, error);
}

// One host, one load, two brackets; maybe VORTAN_Plugin_Init before each. `kept`: whether
// the function must come back for the second; when not, the plug-in runs as a fresh load.
std::string BracketTwice(bool init_before_each, Between between, LogHome home, Apart apart,
                         bool kept, const Options& options) {
  Plugin host;
  LogModule module;
  std::string error;
  if (!LoadHostsPlugin(apart, options, host, error)) return error;
  const PluginDescriptor& d = *host.d;
  if (home == LogHome::kModuleAfterEncoder && d.StaticInit() != 1) return "StaticInit failed";
  if (home == LogHome::kModuleAfterEncoder) d.StaticExit();
  if (home != LogHome::kProgram && !module.Load(kLogModule, error, apart == Apart::kLogModule))
    return error;
  const LogTarget target = home == LogHome::kProgram ? kProgramLog : module.Target();
  const VORTAN_Plugin_Init_Fn init = InitExport(host);
  if (init_before_each) init();
  if (!UseOnce(d, target, error)) return error;
  if (between != Between::kNothing && !Scan(between, options, error)) return error;
  if (init_before_each) init();
  const bool came_back = LineArrives(d, target);
  std::string result;
  if (came_back != kept)
    result = came_back ? "the function came back where its module's stay cannot be shown"
                       : "the host lost its lines or its level";
  else if (!kept)
    result = RunsAsAFreshLoad(d);
  d.SetLoggerCallback(nullptr);
  UnloadPlugin(host);
  return result;
}

// The host loads the plug-in again after its first life, maybe with `module_again`
// loaded where its log module was (the same file, or its twin); its first call is
// CheckCompatibility, or StaticInit.
std::string Reload(bool static_init_first, const char* module_again, const Options& options) {
  std::uintptr_t base = 0;
  std::string error;
  if (!UseAndUnload(options, base, error)) return error;
  LogModule again;
  if (module_again != nullptr && !again.LoadAt(module_again, base, error)) return error;
  Plugin plugin;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error)) return error;
  const PluginDescriptor& d = *plugin.d;
  if (static_init_first && d.StaticInit() != 1) return "StaticInit after the reload failed";
  if (CheckAcceptedHost(d) != 1) return "CheckCompatibility after the reload failed";
  // The function of the first life lies where the module loaded again has its own.
  const long lines = module_again != nullptr ? again.Lines() : 0;
  std::string result = RunsAsAFreshLoad(d);
  if (static_init_first) d.StaticExit();
  if (lines != 0) result = "the first life's function was called in the module loaded at its base";
  UnloadPlugin(plugin);
  return result;
}

// A second user holds the plug-in loaded (it asked for the descriptor long before) while
// the first lives and unloads; then, maybe after `module_after` was loaded (at the gone
// module's base when `at_base`), the second begins its use.
std::string SecondUser(const char* module_after, bool at_base, const Options& options) {
  Plugin second;
  std::string error;
  if (!LoadPlugin(options.source / kPluginFile, second, error)) return error;
  std::uintptr_t gone_base = 0;
  if (!UseAndUnload(options, gone_base, error)) return error;
  LogModule after;
  if (module_after != nullptr &&
      !(at_base ? after.LoadAt(module_after, gone_base, error) : after.Load(module_after, error)))
    return error;
  const PluginDescriptor& d = *second.d;
  if (d.StaticInit() != 1) return "the second user's StaticInit failed";
  CheckAcceptedHost(d);
  std::string result = RunsAsAFreshLoad(d);
  d.StaticExit();
  if (module_after != nullptr && after.Lines() != 0)
    result = "the gone module's function was called; it reached the module loaded " +
             std::string(after.Base() == gone_base ? "at its base" : "after it");
  UnloadPlugin(second);
  return result;
}

// A function in no module (memory made at run time) that leads to the module's own:
// it cannot be placed, so only VORTAN_Plugin_Init between the brackets drops it.
std::string RuntimeFunction(bool init_between, const Options& options) {
  Plugin plugin;
  LogModule module;
  std::string error;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error) || !module.Load(kLogModule, error))
    return error;
  const HostLogCallback runtime_function = MakeRuntimeFunction(module.log, error);
  if (runtime_function == nullptr) return error;
  if (platform::NativeModuleOfAddress(reinterpret_cast<const void*>(runtime_function)).InModule())
    return "the loader places the function made at run time in a module";
  const PluginDescriptor& d = *plugin.d;
  const LogTarget target{runtime_function, module.Target().family_lines};
  if (!UseOnce(d, target, error)) return error;
  if (init_between) InitExport(plugin)();
  const bool came_back = LineArrives(d, target);
  std::string result;
  if (came_back != !init_between)
    result = came_back ? "the function came back after VORTAN_Plugin_Init" : "the function was dropped in one load";
  else if (init_between)
    result = RunsAsAFreshLoad(d);
  d.SetLoggerCallback(nullptr);
  UnloadPlugin(plugin);
  return result;
}

#ifndef _WIN32
// The plug-in in a namespace of its own (dlmopen), the host's log module in the
// program's; the module is unloaded after the last StaticExit and loaded again at its
// base. Something was unloaded, and the plug-in cannot place an object of another
// namespace: it never calls it.
std::string OwnNamespace(const Options& options) {
  Plugin plugin;
  LogModule module;
  std::string error;
  if (!LoadHostsPlugin(Apart::kPlugin, options, plugin, error) || !module.Load(kLogModule, error))
    return error;
  const std::uintptr_t base = module.Base();
  if (!UseOnce(*plugin.d, module.Target(), error)) return error;
  if (!module.Unload()) return "the host's log module is still loaded";
  LogModule again;
  if (!again.LoadAt(kLogModule, base, error)) return error;
  const PluginDescriptor& d = *plugin.d;
  if (d.StaticInit() != 1) return "StaticInit after the reload failed";
  CheckAcceptedHost(d);
  const long lines = again.Lines();
  std::string result = RunsAsAFreshLoad(d);
  d.StaticExit();
  if (lines != 0) result = "the first life's function was called in the module loaded at its base";
  UnloadPlugin(plugin);
  return result;
}
#endif

struct RowCase {
  const char* name;
  const char* must;
  std::function<std::string(const Options&)> run;
};

const std::vector<RowCase>& Rows() {
  using std::bind_front;
  static const std::vector<RowCase> rows{
      {"bracket-twice", "keeps its lines and level",
       bind_front(BracketTwice, false, Between::kNothing, LogHome::kModule, Apart::kNothing, true)},
      {"init-before-each-bracket", "keeps its lines and level",
       bind_front(BracketTwice, true, Between::kNothing, LogHome::kModule, Apart::kNothing, true)},
      {"scan-reads-descriptor", "the host keeps its lines",
       bind_front(BracketTwice, false, Between::kScan, LogHome::kModule, Apart::kNothing, true)},
      {"scan-brackets", "the host keeps its lines",
       bind_front(BracketTwice, false, Between::kScanBrackets, LogHome::kModule, Apart::kNothing,
                  true)},
      {"program-function-scan-unloads", "keeps its lines and level",
       bind_front(BracketTwice, true, Between::kScanUnloads, LogHome::kProgram, Apart::kNothing,
                  true)},
      {"kept-module-scan-unloads", "keeps its lines and level",
       bind_front(BracketTwice, true, Between::kScanUnloads, LogHome::kModule, Apart::kNothing,
                  true)},
      {"module-after-encoder-scan-unloads",
       kEveryModuleCanBePlaced ? "keeps its lines and level"
                               : "cannot be placed: dropped, starts at INFO",
       bind_front(BracketTwice, true, Between::kScanUnloads, LogHome::kModuleAfterEncoder,
                  Apart::kNothing, kEveryModuleCanBePlaced)},
      // A failed load counts as an unload on Linux.
      {"module-after-encoder-scan-fails-to-load",
       kEveryModuleCanBePlaced ? "keeps its lines and level"
                               : "cannot be placed: dropped, starts at INFO",
       bind_front(BracketTwice, true, Between::kScanFailsToLoad, LogHome::kModuleAfterEncoder,
                  Apart::kNothing, kEveryModuleCanBePlaced)},
      {"reload-check-first", "calls nothing old, starts at INFO",
       bind_front(Reload, false, nullptr)},
      {"reload-static-init-first", "calls nothing old, starts at INFO",
       bind_front(Reload, true, nullptr)},
      {"reload-module-at-its-base", "never calls the function, starts at INFO",
       bind_front(Reload, true, kLogModule)},
      {"reload-twin-at-its-base", "never calls the function, starts at INFO",
       bind_front(Reload, true, kTwinModule)},
      {"second-user-after-unload", "never calls the gone function",
       bind_front(SecondUser, nullptr, false)},
      {"second-user-twin-module-loaded", "never calls the gone function",
       bind_front(SecondUser, kTwinModule, false)},
      {"second-user-module-reloaded", "never calls the earlier function",
       bind_front(SecondUser, kLogModule, true)},
      {"runtime-function-same-load", "comes back", bind_front(RuntimeFunction, false)},
      {"runtime-function-after-init", "is dropped, starts at INFO",
       bind_front(RuntimeFunction, true)},
      {"module-unloaded-during-static-init", "the function is not called, starts at INFO",
       UnloadDuringStaticInit},
      {"program-function-init-under-host-lock",
       "StaticInit under the host's lock while load code takes it: no hang, keeps its lines",
       ProgramFunctionUnderHostLock},
      {"program-function-init-while-modules-load",
       "StaticInit never waits for the loader, keeps its lines", ProgramFunctionWhileModulesLoad},
#ifndef _WIN32
      {"own-namespace-module-reloaded", "never calls the function, starts at INFO", OwnNamespace},
      {"own-namespace-program-function", "keeps its lines and level",
       bind_front(BracketTwice, false, Between::kNothing, LogHome::kProgram, Apart::kPlugin, true)},
      {"log-module-own-namespace", "keeps its lines and level",
       bind_front(BracketTwice, false, Between::kNothing, LogHome::kModule, Apart::kLogModule,
                  true)},
#endif
  };
  return rows;
}

}  // namespace

int RunParkedLog(const Options& options) {
  int failed = 0;
  for (const RowCase& row : Rows()) {
    std::string error;
    const int code =
        RunSelf({"parked-log-row", "--row", row.name, "--source", options.source.string()}, kRowDeadline, error);
    if (code == 0) {
      Say(std::string("ok: ") + row.name + ": " + row.must);
      continue;
    }
    ++failed;
    Say(std::string("FAILED: ") + row.name + " (" + row.must + "): " +
        (code == -1 ? error : "exit code " + std::to_string(code)));
  }
  return failed == 0 ? 0 : 1;
}

int RunParkedLogRow(const Options& options) {
  for (const RowCase& row : Rows()) {
    if (options.row != row.name) continue;
    const std::string error = row.run(options);
    if (!error.empty()) Say("FAILED: " + error);
    return error.empty() ? 0 : 1;
  }
  Say("unknown row: " + options.row);
  return 2;
}

}  // namespace loadhost
