// plugqrnl_load_host: a host that loads and unloads the plug-in many times in one
// process, as hosts do when they scan their plug-in folder, and checks that nothing a
// load sets up is lost to the process (tests/load_cycles/CMakeLists.txt runs it).
// It reaches the plug-in only through its exports and descriptor; this header holds
// what its modes share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plugqrnl/plugqrnl_abi.h"

namespace loadhost {

// ---- The platform (load_host_posix.cpp, load_host_win.cpp) ----

extern const char* const kPluginFile;   // plugqrnl.so / plugqrnl.dll
extern const char* const kEncoderFile;  // libQuarnelEncoder.so / QuarnelEncoder.dll
// The stand-in encoder library without its export qrnlEncoderReloadNetworkInterfaces:
// an encoder library the plug-in refuses, built beside this program.
extern const char* const kDecoyFile;

// [control-thread] The folder of this program, where the build puts the plug-in and the
// libraries below.
std::filesystem::path ExecutableFolder();

// [control-thread] Loads the library at `path` as a host does (a relative path counts
// from the working folder); null with the platform's reason in `error` on failure.
void* OpenLibrary(const std::filesystem::path& path, std::string& error);
#ifndef _WIN32
// [control-thread] OpenLibrary into a namespace of its own (dlmopen), apart from the
// program and everything it loaded.
void* OpenLibraryInOwnNamespace(const std::filesystem::path& path, std::string& error);
#endif
// [control-thread] Drops one reference that OpenLibrary took.
void CloseLibrary(void* library);
// [any-thread] The export `name`, or null.
void* LibraryExport(void* library, const char* name);
// [control-thread] Whether the library file at `path` is loaded in this process (takes
// no reference).
bool IsLoaded(const std::filesystem::path& path);
// [any-thread] Whether this program runs under wine (never on Linux).
bool RunsUnderWine();

// Whether the platform's loader removes "name/.." from a path as text before it looks at
// the disk (Windows), rather than going up from wherever "name" leads (POSIX).
extern const bool kTextualDotDot;
// [control-thread] Makes `link` a symbolic link to `target` (a folder when `folder`).
// False when this system cannot make one (wine pretends to and makes nothing).
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder);

// What the process holds. A value of -1 was not counted on this platform.
struct Resources {
  long long memory = -1;        // bytes: resident (Linux) or committed (Windows)
  long long handles = -1;       // open file descriptors (Linux) or handles (Windows)
  long long threads = -1;
  long long free_tls_slots = -1;  // Windows: how many TlsAlloc calls would succeed
};
// [control-thread]
Resources MeasureResources();

// [control-thread] A folder for this run's files under the system's temporary folder,
// made new and empty; `length` is the length its path should have (longer when the
// temporary folder's own path does not leave room). Removed by RemoveFolder.
std::filesystem::path MakeWorkFolder(std::string_view tag, std::size_t length);
// [control-thread] Removes what can be removed (a loaded library may stay on Windows).
void RemoveFolder(const std::filesystem::path& folder);

// [control-thread] A copy of the machine code `code` in memory made at run time, which
// lies in no module, readable and executable; it stays to the end of the process. Null
// with the reason in `error`.
void* MakeExecutableCopy(const unsigned char* code, std::size_t size, std::string& error);

// ---- The host's side of the plug-in (plugin_calls.cpp) ----

// The host's log function: keeps every line (any thread). Once HostGone has run, a
// call ends the process with exit code 1.
void HostLog(std::int32_t level, const char* text);
// The host's own exit-time clean-up: from here on, the plug-in must not call the host.
// main registers it after the mode ran, so that it runs before the plug-in's static
// objects are destroyed (they outlive the unloads, to the end of the process).
void HostGone();
// [control-thread] The lines so far; Clear forgets them.
std::vector<std::string> HostLogLines();
bool HostLogContains(std::string_view text);
void ClearHostLog();

// One loaded copy of the plug-in.
struct Plugin {
  void* library = nullptr;
  const PluginDescriptor* d = nullptr;
};
// [control-thread] Loads the plug-in at `path` and reads its descriptor; false with the
// reason in `error`.
bool LoadPlugin(const std::filesystem::path& path, Plugin& plugin, std::string& error);
// [control-thread] LoadPlugin for a `library` opened already (null: its open failed, the
// reason is in `error`).
bool AttachPlugin(void* library, Plugin& plugin, std::string& error);
void UnloadPlugin(Plugin& plugin);

// [control-thread] What a host does while it scans: reads the descriptor through the
// exports and connects its log function. True when the descriptor reads as expected.
bool ReadDescriptor(const Plugin& plugin, std::string& error);
// [any-thread] CheckCompatibility for a host of family 1, version 5, that the plug-in
// accepts; the check logs "Host family 1 accepted" at level 9.
int CheckAcceptedHost(const PluginDescriptor& d);
// [control-thread] StaticInit, an instance that processes `chunks` chunks of 256 frames
// (one of them invalid, so that the audio path logs), on this thread or on a thread of
// its own that calls nothing else first, DeleteInstance, StaticExit.
bool RunInstance(const Plugin& plugin, int chunks, bool fresh_audio_thread, std::string& error);

// [control-thread] A log function in no module, as a runtime makes for a callback (ctypes,
// .NET): a jump to `target` in memory made at run time. Null with the reason in `error`.
HostLogCallback MakeRuntimeFunction(HostLogCallback target, std::string& error);

// [control-thread] Copies the plug-in and the encoder library from `from` into `to`.
void CopyPluginFiles(const std::filesystem::path& from, const std::filesystem::path& to);

// ---- The modes ----

// Libraries built beside this program (Linux): thread-locals of the initial-exec model,
// 128 and 16 bytes of them.
inline constexpr const char* kFillerFile = "libtls_filler128.so";
inline constexpr const char* kKeptFile = "libtls_filler16.so";

// Loads before the cycles' reference measurement: a run must have more.
inline constexpr int kWarmUp = 20;

struct Options {
  std::filesystem::path source;  // the plug-in and the encoder library; default: beside this program
  int cycles = 300;              // loads per folder, more than kWarmUp
  // Folder path lengths: with some of them a load that leaves memory behind shows it
  // within a few loads, with others not at all (the heap's layout decides).
  std::vector<std::size_t> lengths{15, 30, 34, 38};
  std::string row;               // parked-log-row, exit-in-log-child: which case
};

int RunCycles(const Options& options);          // cycles
int RunStaticTls(const Options& options);       // static-tls (Linux)
int RunKeptLibraries(const Options& options);   // kept (Linux)
int RunRelativeLoad(const Options& options);    // relative
int RunParkedLog(const Options& options);       // parked-log
int RunParkedLogRow(const Options& options);    // parked-log-row: one row of parked-log
int RunExitRace(const Options& options);        // exit
int RunExitChild(const Options& options);       // exit-child: one child of exit
int RunExitInLog(const Options& options);       // exit-in-log
int RunExitInLogChild(const Options& options);  // exit-in-log-child: one child of exit-in-log

// [any-thread] "load-host: <text>" on stdout.
void Say(const std::string& text);

}  // namespace loadhost
