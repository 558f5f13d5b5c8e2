// A host component of the test's own, as C++ hosts write them: a global object whose
// destructor ends the component's use of the plug-in when the process ends (at
// DLL_PROCESS_DETACH on Windows, from exit() on Linux). Its log function, for
// CheckCompatibility's line, tells that a thread is inside and never returns, so the
// exit finds that thread inside the plug-in's delivery of a line (on Windows,
// ExitProcess kills it there).
#include <atomic>
#include <cstring>

#include "plugqrnl/plugqrnl_abi.h"

#ifdef _WIN32
#include <windows.h>
#define HOST_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#include <unistd.h>
#define HOST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

const PluginDescriptor* g_plugin = nullptr;
bool g_exit_first = false;
std::atomic<bool> g_inside{false};

void WaitForEver() {
  for (;;) {
#ifdef _WIN32
    Sleep(INFINITE);
#else
    pause();
#endif
  }
}

void BlockingLog(int32_t, const char* text) {
  if (text == nullptr || std::strstr(text, "Host family 1 accepted") == nullptr) return;
  g_inside.store(true);
  WaitForEver();
}

struct EndUseAtExit {
  ~EndUseAtExit() {
    if (g_plugin == nullptr) return;
    if (g_exit_first) {
      g_plugin->StaticExit();
      g_plugin->SetLoggerCallback(nullptr);
    } else {
      g_plugin->SetLoggerCallback(nullptr);
      g_plugin->StaticExit();
    }
  }
} g_endUse;

}  // namespace

// Begins the component's use: its log function at level 10, one StaticInit. At the
// end, StaticExit comes first when `exit_first`, else SetLoggerCallback(null).
HOST_MODULE_EXPORT int host_exit_module_use(const PluginDescriptor* d, int exit_first) {
  g_plugin = d;
  g_exit_first = exit_first != 0;
  d->SetLogLevel(10);
  d->SetLoggerCallback(&BlockingLog);
  return d->StaticInit();
}

// 1 once a thread is inside the log function, for good.
HOST_MODULE_EXPORT int host_exit_module_inside(void) { return g_inside.load() ? 1 : 0; }
