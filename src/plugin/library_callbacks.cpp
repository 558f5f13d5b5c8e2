// The library-wide callbacks: initialisation with its user count, the host check, and
// the connection of the logging to the host.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "encoder/encoder_library.h"
#include "log/log_setup.h"
#include "platform/never_destroyed.h"
#include "platform/process_end.h"
#include "platform/scoped_flag.h"
#include "plugin/callback_frame.h"
#include "plugin/library_globals.h"
#include "plugin/plugin_callbacks.h"

namespace {

// One set per process. The library stays loaded once loaded (it pins itself), so the
// set lives until the process ends, and it is never destroyed
// (platform/never_destroyed.h): a clean-up at exit that locked or destroyed the mutex
// could wait for ever for a thread that the exit killed while it held it. There is
// nothing to release either: the encoder library stays loaded until the process ends
// too.
struct LibraryGlobals {
  // Serialises StaticInit and StaticExit. Recursive for the host's log function: for a
  // line that the initialisation writes under the lock, the function may call
  // StaticExit or StaticInit on the same thread, which must not wait for itself.
  std::recursive_mutex mutex;
  std::int32_t static_init_count = 0;
  bool cached_result = false;        // result of the last library-wide initialisation
  bool initialising = false;         // the initialisation runs (on the lock's holder)
  LibraryInitialisation initialisation = [] { return LoadEncoderLibrary(); };
};

NeverDestroyed<LibraryGlobals> g_globals;
LibraryGlobals& g_library = g_globals.Get();

// Set by VORTAN_Plugin_Init, which every host that loads the library (again) must call
// to reach the descriptor: since the host's use last ended, the library may have been
// unloaded and loaded again. It decides only for what no module check can (a log
// function in no module, a level parked without a function; log/log_setup.h). Cleared
// when a host's use ends.
std::atomic<bool> g_init_since_use_ended{false};

constexpr std::uint8_t kAcceptedHostFamily = 1;
constexpr std::uint8_t kFirstVersionWithVarsLevel = 5;
constexpr std::int32_t kNeededVarsLevel = 2;
constexpr std::size_t kVersionOffset = 0x04;
constexpr std::size_t kFamilyOffset = 0x05;
constexpr std::size_t kVarsLevelOffset = 0x158;

// With the library's lock held and the count just raised from 0.
void Initialise() {
  const ScopedFlag running(g_library.initialising);
  // A failed or interrupted initialisation must not leave an older success behind for
  // later calls to report.
  g_library.cached_result = false;
  g_library.cached_result = g_library.initialisation();
  if (!g_library.cached_result) LOGM(LL_FATAL, "Error creating the process instance, aborting");
}

}  // namespace

LibraryInitialisation SetLibraryInitialisationForTesting(LibraryInitialisation initialisation) {
  std::lock_guard<std::recursive_mutex> lock(g_library.mutex);
  LibraryInitialisation before = g_library.initialisation;
  g_library.initialisation = initialisation;
  return before;
}

void NoteDescriptorRequested() noexcept {
  g_init_since_use_ended.store(true, std::memory_order_release);
}

extern "C" {

// At the process's end these calls take no lock and do nothing: what they would count,
// park or set no longer matters (platform/process_end.h).

int plugqrnl_StaticInit(void) {
  return CatchFrame("StaticInit", 0, [] {
    if (platform::ProcessEnding()) return 0;
    // With a function of a host's module parked: the host may have begun to unload that
    // module on another thread, which the loader shows only once done. Before the lock,
    // which a thread inside that unload may take (writing a line, ending or beginning a
    // use). Not for a function of the program, which is never unloaded: then this call
    // takes no lock of the loader's, unless it loads the encoder library.
    WaitForUnloadsBeforeResume();
    std::lock_guard<std::recursive_mutex> lock(g_library.mutex);
    if (++g_library.static_init_count == 1) {
      // The host's use begins: what it handed in before its use last ended comes back
      // if it is still where it was (log/log_setup.h). Before the initialisation, so
      // that its lines reach the host.
      ResumeHostLogging(g_init_since_use_ended.exchange(false, std::memory_order_acq_rel));
      // Raised from 0 again by the host's log function, for a line of an initialisation
      // that is still running further up this thread: that one stores the result.
      if (!g_library.initialising) Initialise();
    }
    return g_library.cached_result ? 1 : 0;
  });
}

void plugqrnl_StaticExit(void) {
  CatchFrame("StaticExit", NoResult{}, [] {
    if (platform::ProcessEnding()) return NoResult{};
    std::lock_guard<std::recursive_mutex> lock(g_library.mutex);
    if (--g_library.static_init_count == 0) {
      // The host's use has ended and it may unload the library now, then the module of
      // its log function: the library stays loaded and must never call that function
      // again unless it is still there when use begins again (see StaticInit).
      g_init_since_use_ended.store(false, std::memory_order_release);
      ParkHostLogging();
    }
    return NoResult{};
  });
}

int plugqrnl_CheckCompatibility(const PluginHostInfo* info) {
  return CatchFrame("CheckCompatibility", 0, [info] {
    if (info == nullptr) return 0;
    // Only the fields this check needs are read: an older host's record is shorter and
    // ends before the vars level.
    const auto* bytes = reinterpret_cast<const unsigned char*>(info);
    const std::uint8_t version = bytes[kVersionOffset];
    if (bytes[kFamilyOffset] != kAcceptedHostFamily) return 0;
    LOGM(LL_VERB5, "Host family ", static_cast<int>(kAcceptedHostFamily), " accepted");
    std::int32_t vars_level = 0;
    if (version >= kFirstVersionWithVarsLevel)
      std::memcpy(&vars_level, bytes + kVarsLevelOffset, sizeof vars_level);
    if (version >= kFirstVersionWithVarsLevel && vars_level >= kNeededVarsLevel) return 1;
    LOGM(LL_WARN, "This plugins needs a newer host vars compatibility (has ", vars_level,
         " but need ", kNeededVarsLevel, ")");
    return 0;
  });
}

void plugqrnl_SetLoggerCallback(HostLogCallback callback) {
  CatchFrame("SetLoggerCallback", NoResult{}, [callback] {
    if (!platform::ProcessEnding()) InstallHostLogCallback(callback);
    return NoResult{};
  });
}

void plugqrnl_SetLogLevel(int level) {
  CatchFrame("SetLogLevel", NoResult{}, [level] {
    if (!platform::ProcessEnding()) SetLogLevel(level);
    return NoResult{};
  });
}

}  // extern "C"
