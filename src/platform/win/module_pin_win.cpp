// The DLL stays loaded from its first load to the end of the process, as the Linux
// build does through -z nodelete (src/CMakeLists.txt).
//
// Hosts load and unload plug-ins thousands of times in one process (every scan of the
// plug-in folder), and parts of what a load sets up cannot be given back at unload: the
// statically linked runtimes take a thread-local slot and the C++ runtime its emergency
// exception pool at every load. The process-wide state of the plug-in (the encoder
// library it loads, the loggers, the log ring) is meant to live until the process ends
// anyway. So the module pins itself while it is being loaded: later FreeLibrary calls
// only count down, and later loads only count up. Its static objects are destroyed at
// process exit, after the host's own.
//
// A static initialiser, not a call: a host that loads the DLL only to read its
// descriptor pins it too. Nothing declares this unit; the plug-in links the whole core.
#include <windows.h>

namespace {

bool PinThisModule() {
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&PinThisModule), &module) != 0;
}

[[maybe_unused]] const bool g_pinned = PinThisModule();

}  // namespace
