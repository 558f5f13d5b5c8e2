/*
 * Loads and unloads the host's log modules and drives a plug-in descriptor to see whether its
 * level 9 line reaches a given log function. Arrival is judged by a counter that rises, kept in
 * this program or in the module. LineArrives sets neither level nor function, so on its own it
 * shows what the plug-in kept; UseOnce sets both first and then relies on it.
 */
#include "load_cycles/log_use.h"

#include <atomic>
#include <cstring>

#include "platform/code_module.h"

namespace loadhost {

namespace {
std::atomic<long> g_program_family_lines{0};
}  // namespace

void ProgramLog(std::int32_t, const char* text) {
  if (text != nullptr && std::strstr(text, kHostFamilyLine) != nullptr)
    g_program_family_lines.fetch_add(1);
}

long ProgramFamilyLines() { return g_program_family_lines.load(); }

std::filesystem::path LibraryBesideThisProgram(const std::string& name) {
  // The extension comes from kPluginFile: on Windows "host_log_module" becomes
  // "host_log_module.dll".
  return ExecutableFolder() / (name + std::filesystem::path(kPluginFile).extension().string());
}

bool LogModule::Load(const std::string& name, std::string& error, bool own_namespace) {
  // Set before the load because Unload asks IsLoaded about this path.
  file_ = LibraryBesideThisProgram(name);
#ifdef _WIN32
  (void)own_namespace;
  library_ = OpenLibrary(file_, error);
#else
  library_ = own_namespace ? OpenLibraryInOwnNamespace(file_, error) : OpenLibrary(file_, error);
#endif
  if (library_ == nullptr) return false;
  log = reinterpret_cast<HostLogCallback>(LibraryExport(library_, "host_module_log"));
  lines_ = reinterpret_cast<long (*)()>(LibraryExport(library_, "host_module_lines"));
  family_lines_ = reinterpret_cast<long (*)()>(LibraryExport(library_, "host_module_family_lines"));
  set_hooks_ = reinterpret_cast<void (*)(void (*)(), void (*)())>(
      LibraryExport(library_, "host_module_set_hooks"));
  // On failure library_ stays set, so the destructor still closes the module.
  if (log && lines_ && family_lines_ && set_hooks_) return true;
  error = "the host's log module " + file_.string() + " has not its four functions";
  return false;
}

bool LogModule::LoadAt(const std::string& name, std::uintptr_t base, std::string& error) {
  if (!Load(name, error)) return false;
  if (Base() == base) return true;
  error = "the loader put " + file_.filename().string() +
          " elsewhere than the module unloaded before it";
  return false;
}

// With nothing loaded this succeeds, so the destructor may follow an explicit call. The function
// pointers keep their old addresses and must not be called afterwards.
bool LogModule::Unload() {
  if (library_ == nullptr) return true;
  CloseLibrary(library_);
  library_ = nullptr;
  return !IsLoaded(file_);
}

void LogModule::SetHooks(void (*on_line)(), void (*on_unload)()) { set_hooks_(on_line, on_unload); }

std::uintptr_t LogModule::Base() const {
  return platform::NativeModuleOfAddress(reinterpret_cast<const void*>(log)).base;
}

bool LineArrives(const PluginDescriptor& d, const LogTarget& target) {
  // Only the rise counts: a target that already had 1 line must reach 2.
  const long before = target.family_lines();
  const bool initialised = d.StaticInit() == 1;
  CheckAcceptedHost(d);
  d.StaticExit();
  return initialised && target.family_lines() > before;
}

bool UseOnce(const PluginDescriptor& d, const LogTarget& target, std::string& error) {
  d.SetLogLevel(10);
  d.SetLoggerCallback(target.log);
  if (LineArrives(d, target)) return true;
  error = "the host's function received no line while connected";
  return false;
}

std::string RunsAsAFreshLoad(const PluginDescriptor& d) {
  ClearHostLog();
  d.SetLoggerCallback(&HostLog);
  CheckAcceptedHost(d);
  // At level 4 a level 9 line is held back. The log is not cleared again, so this must be read
  // before the second check. A missing line alone could also mean nothing reaches HostLog; the
  // check at level 10 rules that out.
  const bool fresh_level = !HostLogContains(kHostFamilyLine);
  d.SetLogLevel(10);
  CheckAcceptedHost(d);
  const bool new_level = HostLogContains(kHostFamilyLine);
  d.SetLoggerCallback(nullptr);
  if (!fresh_level) return "the level of the host's first life was still in force";
  return new_level ? "" : "the level set anew was not applied";
}

bool LoadSeamsPlugin(const Options& options, Plugin& plugin, LoaderWaitHookSetter& set_hook,
                     std::string& error) {
  const std::string file =
      "plugqrnl_seams" + std::filesystem::path(kPluginFile).extension().string();
  if (!LoadPlugin(options.source / file, plugin, error)) return false;
  // The setter lies in the loaded copy, so it is valid only while that stays loaded.
  set_hook = reinterpret_cast<LoaderWaitHookSetter>(
      LibraryExport(plugin.library, "plugqrnl_seams_on_loader_wait"));
  if (set_hook != nullptr) return true;
  error = "the plug-in copy has no hook for the loader wait";
  return false;
}

}  // namespace loadhost
