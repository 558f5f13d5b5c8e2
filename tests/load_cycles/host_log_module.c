/* A module of the host's own that holds its log function, as a host may keep its
 * logging in a library it loads and unloads. The parked-log rows connect this function
 * to the plug-in, then unload both; nothing else in the process refers to the module,
 * so its code is gone when it is unloaded. The build makes a second file from this
 * source (host_log_module_twin), a module of the same layout that the loader may map
 * where the first one was. */
#include <stdint.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define HOST_MODULE_EXPORT __declspec(dllexport)
#else
#define HOST_MODULE_EXPORT __attribute__((visibility("default")))
#endif

static volatile long g_lines;
static volatile long g_family_lines;
static void (*volatile g_on_line)(void);
static void (*volatile g_on_unload)(void);

HOST_MODULE_EXPORT void host_module_log(int32_t level, const char* text) {
  (void)level;
  g_lines = g_lines + 1;
  /* CheckCompatibility's line of level 9: it arrives only while the level is 9 or more. */
  if (text != NULL && strstr(text, "Host family 1 accepted") != NULL) g_family_lines = g_family_lines + 1;
  if (g_on_line != NULL) g_on_line();
}

/* How many lines the function received since the module was loaded. */
HOST_MODULE_EXPORT long host_module_lines(void) { return g_lines; }
/* How many of them were CheckCompatibility's line of level 9. */
HOST_MODULE_EXPORT long host_module_family_lines(void) { return g_family_lines; }

/* Functions of the program's, for a row that unloads the module on another thread:
 * `on_line` is told of every line the function receives, and `on_unload` is the
 * module's unload code (a logger's that flushes and closes its file, say), run by the
 * loader on the unloading thread. Either may be null. */
HOST_MODULE_EXPORT void host_module_set_hooks(void (*on_line)(void), void (*on_unload)(void)) {
  g_on_line = on_line;
  g_on_unload = on_unload;
}

#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  /* A null `reserved`: FreeLibrary, not the process's end. */
  if (reason == DLL_PROCESS_DETACH && reserved == NULL && g_on_unload != NULL) g_on_unload();
  return TRUE;
}
#else
__attribute__((destructor)) static void host_module_unloaded(void) {
  if (g_on_unload != NULL) g_on_unload();
}
#endif
