// What the parked-log rows share (parked_log.cpp and the rows in files of their own):
// the host's log module as this program loads it, and one host's use of the plug-in with
// a log function.
//
// "Keeps its lines and level": after the last StaticInit, CheckCompatibility's line of
// level 9 reaches the function. "A fresh load": the gone function is never called, and
// the plug-in runs at 4 until the host sets a level.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "load_cycles/load_host.h"

namespace loadhost {

inline constexpr const char* kHostFamilyLine = "Host family 1 accepted";  // level 9
inline constexpr const char* kLogModule = "host_log_module";
inline constexpr const char* kTwinModule = "host_log_module_twin";

// `name` with the platform's extension for a library, in this program's folder.
std::filesystem::path LibraryBesideThisProgram(const std::string& name);

// A log function and the count of CheckCompatibility's lines of level 9 it received.
struct LogTarget {
  HostLogCallback log = nullptr;
  long (*family_lines)() = nullptr;
};

// The host's log function in this program itself, which the loader never unloads.
void ProgramLog(std::int32_t level, const char* text);
long ProgramFamilyLines();
inline constexpr LogTarget kProgramLog{&ProgramLog, &ProgramFamilyLines};

// The host's log module (host_log_module.c), loaded from beside this program.
class LogModule {
 public:
  LogModule() = default;
  LogModule(const LogModule&) = delete;
  LogModule& operator=(const LogModule&) = delete;
  ~LogModule() { Unload(); }

  // [control-thread] `name`: kLogModule or kTwinModule. `own_namespace` (Linux): into a
  // namespace of its own (dlmopen). False with the reason in `error`.
  bool Load(const std::string& name, std::string& error, bool own_namespace = false);
  // [control-thread] Loads `name` where a module unloaded before was, at `base`: the
  // loader reuses the range (glibc) or the image's preferred base (Windows). False when
  // it did not.
  bool LoadAt(const std::string& name, std::uintptr_t base, std::string& error);
  // Unloads the module (on any one thread); false when it is still loaded afterwards.
  bool Unload();
  // [control-thread] The module's hooks (host_module_set_hooks), functions of this
  // program: `on_line` for every line the function receives, `on_unload` as the
  // module's unload code.
  void SetHooks(void (*on_line)(), void (*on_unload)());

  long Lines() const { return lines_(); }
  LogTarget Target() const { return {log, family_lines_}; }
  std::uintptr_t Base() const;

  HostLogCallback log = nullptr;

 private:
  std::filesystem::path file_;
  void* library_ = nullptr;
  long (*lines_)() = nullptr;
  long (*family_lines_)() = nullptr;
  void (*set_hooks_)(void (*)(), void (*)()) = nullptr;
};

// [control-thread] One bracket: whether CheckCompatibility's line of level 9 reached
// `target`.
bool LineArrives(const PluginDescriptor& d, const LogTarget& target);

// [control-thread] A host's use with its function at level 10: connect, one bracket.
// False when its line did not arrive.
bool UseOnce(const PluginDescriptor& d, const LogTarget& target, std::string& error);

// [control-thread] After a host's function went: the host connects a new one and must
// find a fresh load's level, 4, until it sets one. Empty when it does; the fault else.
std::string RunsAsAFreshLoad(const PluginDescriptor& d);

// The hook setter of plugqrnl_seams, a copy of the plug-in with one export more: `hook`
// (a function of this program's; null: none) is called on the thread that is about to
// wait for the loader, right before the wait.
using LoaderWaitHookSetter = void (*)(void (*hook)());
// [control-thread] Loads plugqrnl_seams from beside the plug-in and finds its hook
// setter. False with the reason in `error`.
bool LoadSeamsPlugin(const Options& options, Plugin& plugin, LoaderWaitHookSetter& set_hook,
                     std::string& error);

// Rows in files of their own: each returns the fault it found, or nothing.
std::string UnloadDuringStaticInit(const Options& options);           // unload_race.cpp
std::string ProgramFunctionUnderHostLock(const Options& options);     // busy_loader.cpp
std::string ProgramFunctionWhileModulesLoad(const Options& options);  // busy_loader.cpp

}  // namespace loadhost
