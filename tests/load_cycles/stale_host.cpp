// The modes of hosts that end their use of the plug-in and begin it again. The plug-in
// stays loaded once loaded, so what a host hands it outlives the host's unload.
//
// stale-log, stale-log-init: a host connects a log function that lives in a module of
//   its own and sets the level 10, calls StaticInit and StaticExit, then unloads the
//   plug-in and that module without disconnecting. It loads the plug-in again and, before
//   it connects anything, calls CheckCompatibility (stale-log-init: StaticInit first).
//   The plug-in must call nothing of the module, which is gone, and must run as a fresh
//   load: at the level 4, until the host sets another.
// twice: a host that never unloads brackets its use twice in one load (StaticInit,
//   StaticExit, StaticInit) and must still get its lines.
#include "load_cycles/load_host.h"

namespace loadhost {

namespace {

constexpr const char* kHostFamilyLine = "Host family 1 accepted";  // level 9

// The module of host_log_module.c, beside this program, named as the plug-in is.
std::filesystem::path HostModuleFile() {
  return ExecutableFolder() /
         ("host_log_module" + std::filesystem::path(kPluginFile).extension().string());
}

int Failed(const std::string& text) {
  Say("FAILED: " + text);
  return 1;
}

// The first life: the host's function in its module, level 10, one bracket of use, then
// the plug-in and the module unloaded. False with the reason in `error`.
bool UseAndUnloadWithModuleLog(const Options& options, std::string& error) {
  Plugin plugin;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error)) return false;
  void* module = OpenLibrary(HostModuleFile(), error);
  const auto log = reinterpret_cast<HostLogCallback>(module ? LibraryExport(module, "host_module_log") : nullptr);
  const auto lines = reinterpret_cast<long (*)()>(module ? LibraryExport(module, "host_module_lines") : nullptr);
  if (log == nullptr || lines == nullptr) {
    UnloadPlugin(plugin);
    if (error.empty()) error = "the host's log module has not its two functions";
    return false;
  }
  plugin.d->SetLogLevel(10);
  plugin.d->SetLoggerCallback(log);
  const bool initialised = plugin.d->StaticInit() == 1;
  const bool accepted = CheckAcceptedHost(*plugin.d) == 1;
  plugin.d->StaticExit();
  const long received = lines();
  UnloadPlugin(plugin);
  CloseLibrary(module);  // without disconnecting first
  if (!initialised || !accepted) error = "StaticInit or CheckCompatibility failed";
  else if (received == 0) error = "the host's log module received no line while connected";
  else if (IsLoaded(HostModuleFile())) error = "the host's log module is still loaded";
  return error.empty();
}

}  // namespace

int RunStaleLog(const Options& options, bool static_init_first) {
  std::string error;
  if (!UseAndUnloadWithModuleLog(options, error)) return Failed(error);

  Plugin plugin;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error)) return Failed(error);
  const PluginDescriptor& d = *plugin.d;
  // The old function would be called here, from the line of level 9.
  if (static_init_first && d.StaticInit() != 1) return Failed("StaticInit after the reload");
  if (CheckAcceptedHost(d) != 1) return Failed("CheckCompatibility after the reload");
  // A fresh load's level: the host's new function gets no line of level 9...
  d.SetLoggerCallback(&HostLog);
  CheckAcceptedHost(d);
  const bool fresh_level = !HostLogContains(kHostFamilyLine);
  // ...until the host sets the level again.
  d.SetLogLevel(10);
  CheckAcceptedHost(d);
  const bool new_level = HostLogContains(kHostFamilyLine);
  d.SetLoggerCallback(nullptr);
  if (static_init_first) d.StaticExit();
  UnloadPlugin(plugin);
  if (!fresh_level || !new_level)
    return Failed(std::string("after the reload, the level ") +
                  (fresh_level ? "set anew was not applied" : "of the first load was still in force"));
  Say(std::string("the reloaded plug-in called nothing of the unloaded log module (") +
      (static_init_first ? "StaticInit, then " : "") + "CheckCompatibility) and ran at a fresh load's level");
  return 0;
}

int RunTwiceBracketed(const Options& options) {
  Plugin plugin;
  std::string error;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error)) return Failed(error);
  const PluginDescriptor& d = *plugin.d;
  d.SetLoggerCallback(&HostLog);
  d.SetLogLevel(10);
  bool ok = d.StaticInit() == 1;
  d.StaticExit();
  ok = ok && d.StaticInit() == 1;
  ClearHostLog();
  ok = ok && CheckAcceptedHost(d) == 1;
  const bool got_line = HostLogContains(kHostFamilyLine);
  d.StaticExit();
  d.SetLoggerCallback(nullptr);
  UnloadPlugin(plugin);
  if (!ok) return Failed("StaticInit or CheckCompatibility failed");
  if (!got_line) return Failed("the host that began its use again in the same load lost its lines");
  Say("a host that bracketed its use twice in one load got its line of level 9");
  return 0;
}

}  // namespace loadhost
