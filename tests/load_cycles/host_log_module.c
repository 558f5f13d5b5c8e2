/* A module of the host's own that holds its log function, as a host may keep its
 * logging in a library it loads and unloads. The stale-log modes connect this function
 * to the plug-in, then unload both; nothing else in the process refers to the module,
 * so its code is gone when it is unloaded. */
#include <stdint.h>

#ifdef _WIN32
#define HOST_MODULE_EXPORT __declspec(dllexport)
#else
#define HOST_MODULE_EXPORT __attribute__((visibility("default")))
#endif

static volatile long g_lines;

HOST_MODULE_EXPORT void host_module_log(int32_t level, const char* text) {
  (void)level;
  (void)text;
  g_lines = g_lines + 1;
}

/* How many lines the function received since the module was loaded. */
HOST_MODULE_EXPORT long host_module_lines(void) { return g_lines; }
