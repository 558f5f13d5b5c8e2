// The parked-log mode: how hosts end their use of the plug-in and begin it again, and
// what becomes of the log function and level they handed in. The plug-in stays loaded
// once loaded, so what a host hands it outlives the host's unload; it must bring a
// parked function back exactly when the module that held it still does.
//
// One row per host pattern, each in a process of its own (a row that calls a function
// whose module is gone ends its process). The log functions live in modules of the
// test's own (host_log_module.c, and its twin, a second file of the same layout), or in
// memory made at run time, as a runtime makes for a callback.
//
// "Keeps its lines and level": after the last StaticInit, CheckCompatibility's line of
// level 9 reaches the function. "A fresh load": the gone function is never called, and
// the plug-in runs at 4 until the host sets a level.
#include <chrono>
#include <functional>

#include "load_cycles/child_process.h"
#include "load_cycles/load_host.h"
#include "platform/code_module.h"

namespace loadhost {

namespace {

constexpr const char* kHostFamilyLine = "Host family 1 accepted";  // level 9
constexpr auto kRowDeadline = std::chrono::seconds(60);

// The host's log module, loaded from beside this program.
class LogModule {
 public:
  LogModule() = default;
  LogModule(const LogModule&) = delete;
  LogModule& operator=(const LogModule&) = delete;
  ~LogModule() { Unload(); }

  // `name` without its extension: host_log_module or host_log_module_twin.
  bool Load(const std::string& name, std::string& error) {
    file_ = ExecutableFolder() / (name + std::filesystem::path(kPluginFile).extension().string());
    library_ = OpenLibrary(file_, error);
    if (library_ == nullptr) return false;
    log = reinterpret_cast<HostLogCallback>(LibraryExport(library_, "host_module_log"));
    lines_ = reinterpret_cast<long (*)()>(LibraryExport(library_, "host_module_lines"));
    family_lines_ = reinterpret_cast<long (*)()>(LibraryExport(library_, "host_module_family_lines"));
    if (log && lines_ && family_lines_) return true;
    error = "the host's log module " + file_.string() + " has not its three functions";
    return false;
  }
  // Unloads the module; false when it is still loaded afterwards.
  bool Unload() {
    if (library_ == nullptr) return true;
    CloseLibrary(library_);
    library_ = nullptr;
    return !IsLoaded(file_);
  }
  long Lines() const { return lines_(); }
  long FamilyLines() const { return family_lines_(); }
  std::uintptr_t Base() const {
    return platform::NativeModuleOfAddress(reinterpret_cast<const void*>(log)).base;
  }

  HostLogCallback log = nullptr;

 private:
  std::filesystem::path file_;
  void* library_ = nullptr;
  long (*lines_)() = nullptr;
  long (*family_lines_)() = nullptr;
};

VORTAN_Plugin_Init_Fn InitExport(const Plugin& plugin) {
  return reinterpret_cast<VORTAN_Plugin_Init_Fn>(LibraryExport(plugin.library, "VORTAN_Plugin_Init"));
}

// One bracket: whether CheckCompatibility's line of level 9 reached the function that
// `counter` counts for.
bool LineArrives(const PluginDescriptor& d, const LogModule& counter) {
  const long before = counter.FamilyLines();
  const bool initialised = d.StaticInit() == 1;
  CheckAcceptedHost(d);
  d.StaticExit();
  return initialised && counter.FamilyLines() > before;
}

// A host's use with its function `log` at level 10: connect, one bracket. False when
// its line did not arrive.
bool UseOnce(const PluginDescriptor& d, HostLogCallback log, const LogModule& counter,
             std::string& error) {
  d.SetLogLevel(10);
  d.SetLoggerCallback(log);
  if (LineArrives(d, counter)) return true;
  error = "the host's function received no line while connected";
  return false;
}

// After a host's function went: the host connects a new one and must find a fresh
// load's level, 4, until it sets one.
std::string RunsAsAFreshLoad(const PluginDescriptor& d) {
  ClearHostLog();
  d.SetLoggerCallback(&HostLog);
  CheckAcceptedHost(d);
  const bool fresh_level = !HostLogContains(kHostFamilyLine);
  d.SetLogLevel(10);
  CheckAcceptedHost(d);
  const bool new_level = HostLogContains(kHostFamilyLine);
  d.SetLoggerCallback(nullptr);
  if (!fresh_level) return "the level of the host's first life was still in force";
  return new_level ? "" : "the level set anew was not applied";
}

// First life of the patterns that unload: the host's function in its module, one
// bracket, then the plug-in and the module unloaded without disconnecting. `base` is
// where the module was.
bool UseAndUnload(const Options& options, std::uintptr_t& base, std::string& error) {
  Plugin plugin;
  LogModule module;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error) || !module.Load("host_log_module", error))
    return false;
  base = module.Base();
  const bool used = UseOnce(*plugin.d, module.log, module, error);
  UnloadPlugin(plugin);
  if (!module.Unload()) error = "the host's log module is still loaded";
  return used && error.empty();
}

// One host, one load, two brackets; maybe VORTAN_Plugin_Init before each, maybe a scan
// in the same process between them (its own load and descriptor, maybe a bracket of its
// own; it connects nothing).
std::string BracketTwice(bool init_before_each, bool scan_between, bool scan_brackets,
                         const Options& options) {
  Plugin host;
  LogModule module;
  std::string error;
  if (!LoadPlugin(options.source / kPluginFile, host, error) || !module.Load("host_log_module", error))
    return error;
  const VORTAN_Plugin_Init_Fn init = InitExport(host);
  if (init_before_each) init();
  if (!UseOnce(*host.d, module.log, module, error)) return error;
  if (scan_between) {
    Plugin scan;
    if (!LoadPlugin(options.source / kPluginFile, scan, error)) return error;
    if (scan_brackets) {
      scan.d->StaticInit();
      scan.d->StaticExit();
    }
    UnloadPlugin(scan);
  }
  if (init_before_each) init();
  const bool kept = LineArrives(*host.d, module);
  host.d->SetLoggerCallback(nullptr);
  UnloadPlugin(host);
  return kept ? "" : "the host lost its lines or its level";
}

// The host loads the plug-in again after its first life; its first call is
// CheckCompatibility, or StaticInit.
std::string Reload(bool static_init_first, const Options& options) {
  std::uintptr_t base = 0;
  std::string error;
  if (!UseAndUnload(options, base, error)) return error;
  Plugin plugin;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error)) return error;
  const PluginDescriptor& d = *plugin.d;
  if (static_init_first && d.StaticInit() != 1) return "StaticInit after the reload failed";
  if (CheckAcceptedHost(d) != 1) return "CheckCompatibility after the reload failed";
  std::string result = RunsAsAFreshLoad(d);
  if (static_init_first) d.StaticExit();
  UnloadPlugin(plugin);
  return result;
}

// A second user holds the plug-in loaded (it asked for the descriptor long before) while
// the first lives and unloads; then, maybe after the twin module was loaded where the
// first one may have been, the second begins its use.
std::string SecondUser(bool twin_loaded, const Options& options) {
  Plugin second;
  std::string error;
  if (!LoadPlugin(options.source / kPluginFile, second, error)) return error;
  std::uintptr_t gone_base = 0;
  if (!UseAndUnload(options, gone_base, error)) return error;
  LogModule twin;
  if (twin_loaded && !twin.Load("host_log_module_twin", error)) return error;
  const PluginDescriptor& d = *second.d;
  if (d.StaticInit() != 1) return "the second user's StaticInit failed";
  CheckAcceptedHost(d);
  std::string result = RunsAsAFreshLoad(d);
  d.StaticExit();
  if (twin_loaded && twin.Lines() != 0)
    result = "the gone module's function was called; it reached the module loaded " +
             std::string(twin.Base() == gone_base ? "at its base" : "after it");
  UnloadPlugin(second);
  return result;
}

// A function in no module (memory made at run time) that leads to the module's own:
// it cannot be placed, so only VORTAN_Plugin_Init between the brackets drops it.
std::string RuntimeFunction(bool init_between, const Options& options) {
  Plugin plugin;
  LogModule module;
  std::string error;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error) || !module.Load("host_log_module", error))
    return error;
  const HostLogCallback runtime_function = MakeRuntimeFunction(module.log, error);
  if (runtime_function == nullptr) return error;
  if (platform::NativeModuleOfAddress(reinterpret_cast<const void*>(runtime_function)).InModule())
    return "the loader places the function made at run time in a module";
  const PluginDescriptor& d = *plugin.d;
  if (!UseOnce(d, runtime_function, module, error)) return error;
  if (init_between) InitExport(plugin)();
  const bool came_back = LineArrives(d, module);
  std::string result;
  if (came_back != !init_between)
    result = came_back ? "the function came back after VORTAN_Plugin_Init" : "the function was dropped in one load";
  else if (init_between)
    result = RunsAsAFreshLoad(d);
  d.SetLoggerCallback(nullptr);
  UnloadPlugin(plugin);
  return result;
}

struct RowCase {
  const char* name;
  const char* must;
  std::function<std::string(const Options&)> run;
};

const std::vector<RowCase>& Rows() {
  using std::bind_front;
  static const std::vector<RowCase> rows{
      {"bracket-twice", "keeps its lines and level", bind_front(BracketTwice, false, false, false)},
      {"init-before-each-bracket", "keeps its lines and level", bind_front(BracketTwice, true, false, false)},
      {"scan-reads-descriptor", "the host keeps its lines", bind_front(BracketTwice, false, true, false)},
      {"scan-brackets", "the host keeps its lines", bind_front(BracketTwice, false, true, true)},
      {"reload-check-first", "calls nothing old, starts at INFO", bind_front(Reload, false)},
      {"reload-static-init-first", "calls nothing old, starts at INFO", bind_front(Reload, true)},
      {"second-user-after-unload", "never calls the gone function", bind_front(SecondUser, false)},
      {"second-user-twin-module-loaded", "never calls the gone function", bind_front(SecondUser, true)},
      {"runtime-function-same-load", "comes back", bind_front(RuntimeFunction, false)},
      {"runtime-function-after-init", "is dropped, starts at INFO", bind_front(RuntimeFunction, true)},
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
