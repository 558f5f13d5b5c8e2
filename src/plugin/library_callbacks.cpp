// The library-wide callbacks: initialisation with its user count, the host check, and
// the connection of the logging to the host.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "encoder/encoder_library.h"
#include "log/log_setup.h"
#include "log/never_destroyed.h"
#include "plugin/callback_frame.h"
#include "plugin/library_globals.h"
#include "plugin/plugin_callbacks.h"

namespace {

// One set per process. The library stays loaded once loaded (it pins itself), so the
// set lives until the process ends, and it is never destroyed (log/never_destroyed.h):
// a clean-up at exit that locked or destroyed the mutex could wait for ever for a
// thread that the exit killed while it held it. There is nothing to release either:
// the encoder library stays loaded until the process ends too.
struct LibraryGlobals {
  std::mutex mutex;                  // serialises StaticInit and StaticExit
  std::int32_t static_init_count = 0;
  bool cached_result = false;        // result of the last library-wide initialisation
  LibraryInitialisation initialisation = [] { return LoadEncoderLibrary(); };
};

NeverDestroyed<LibraryGlobals> g_globals;
LibraryGlobals& g_library = g_globals.Get();

// Set by VORTAN_Plugin_Init, which every host that loads the library (again) must call
// to reach the descriptor: since the host's use last ended, the library may have been
// unloaded and loaded again, and what the host handed in before may be gone with it.
// Cleared when a host's use ends.
std::atomic<bool> g_init_since_use_ended{false};

constexpr std::uint8_t kAcceptedHostFamily = 1;
constexpr std::uint8_t kFirstVersionWithVarsLevel = 5;
constexpr std::int32_t kNeededVarsLevel = 2;
constexpr std::size_t kVersionOffset = 0x04;
constexpr std::size_t kFamilyOffset = 0x05;
constexpr std::size_t kVarsLevelOffset = 0x158;

}  // namespace

LibraryInitialisation SetLibraryInitialisationForTesting(LibraryInitialisation initialisation) {
  std::lock_guard<std::mutex> lock(g_library.mutex);
  LibraryInitialisation before = g_library.initialisation;
  g_library.initialisation = initialisation;
  return before;
}

void NoteDescriptorRequested() noexcept {
  g_init_since_use_ended.store(true, std::memory_order_release);
}

extern "C" {

int plugqrnl_StaticInit(void) {
  return CatchFrame("StaticInit", 0, [] {
    std::lock_guard<std::mutex> lock(g_library.mutex);
    if (++g_library.static_init_count == 1) {
      // The host's use begins: in the load whose use ended last, what the host handed
      // in then comes back; after a request for the descriptor, this may be a new load
      // and it is dropped. Before the initialisation, so that its lines reach the host.
      if (g_init_since_use_ended.exchange(false, std::memory_order_acq_rel))
        DropParkedHostLogging();
      else
        ResumeHostLogging();
      // A failed or interrupted initialisation must not leave an older success behind
      // for later calls to report.
      g_library.cached_result = false;
      g_library.cached_result = g_library.initialisation();
      if (!g_library.cached_result) LOGM(LL_FATAL, "Error creating the process instance, aborting");
    }
    return g_library.cached_result ? 1 : 0;
  });
}

void plugqrnl_StaticExit(void) {
  CatchFrame("StaticExit", NoResult{}, [] {
    std::lock_guard<std::mutex> lock(g_library.mutex);
    if (--g_library.static_init_count == 0) {
      // The host's use has ended and it may unload the library now, then the module of
      // its log function: the library stays loaded and must never call that function
      // again unless this same load is used again (see StaticInit).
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
    InstallHostLogCallback(callback);
    return NoResult{};
  });
}

void plugqrnl_SetLogLevel(int level) {
  CatchFrame("SetLogLevel", NoResult{}, [level] {
    SetLogLevel(level);
    return NoResult{};
  });
}

}  // extern "C"
