/* A library that fails to load, as a broken plug-in that a host's scan meets. On Linux
 * it needs a symbol that nothing defines: the loader maps it, finds the symbol missing
 * and unmaps it again, which counts as an unload. On Windows its DllMain refuses the
 * load. */
#ifdef _WIN32
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  return reason != DLL_PROCESS_ATTACH;
}
#else
extern int broken_module_needs_this(void);

__attribute__((visibility("default"))) int broken_module_entry(void) {
  return broken_module_needs_this();
}
#endif
