/* A module that registers with the host that loads it, as plug-ins whose load code
 * announces them do: its load code and its unload code (a constructor and a destructor,
 * or DllMain) call the host program's export load_host_module_event, 1 on load and 0
 * on unload, inside the loader. The busy-loader rows decide what that call does: take
 * the host's own lock, or wait a while. */
#ifdef _WIN32
#include <windows.h>
#else
#define _GNU_SOURCE
#include <dlfcn.h>
#endif

#include <stddef.h>

typedef void (*ModuleEvent)(int loading);

static void Announce(int loading) {
#ifdef _WIN32
  /* Null: the image the process was started from, the host program. */
  const ModuleEvent event =
      (ModuleEvent)(void*)GetProcAddress(GetModuleHandleW(NULL), "load_host_module_event");
#else
  const ModuleEvent event = (ModuleEvent)dlsym(RTLD_DEFAULT, "load_host_module_event");
#endif
  if (event != NULL) event(loading);
}

#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  if (reason == DLL_PROCESS_ATTACH) Announce(1);
  /* A null `reserved`: FreeLibrary, not the process's end. */
  if (reason == DLL_PROCESS_DETACH && reserved == NULL) Announce(0);
  return TRUE;
}
#else
__attribute__((constructor)) static void registering_module_loaded(void) { Announce(1); }
__attribute__((destructor)) static void registering_module_unloaded(void) { Announce(0); }
#endif
