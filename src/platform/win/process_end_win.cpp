// The plug-in's DllMain: the C runtime's entry calls it before the DLL's own static
// clean-up. Nothing declares this unit; the plug-in links the whole core (in an
// executable that links the core, nothing calls it).
#include <windows.h>

#include <atomic>

#include "platform/process_end.h"

namespace platform {
namespace {

std::atomic<bool> g_detachingForExit{false};

using ShutdownInProgressFn = BOOLEAN(WINAPI*)();

// Looked up while the DLL is loaded: ntdll is always there, and a system without the
// function leaves the plug-in's own detach as the only sign.
ShutdownInProgressFn FindShutdownFlag() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll ? reinterpret_cast<ShutdownInProgressFn>(
                     reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")))
               : nullptr;
}
const ShutdownInProgressFn g_shutdownInProgress = FindShutdownFlag();

}  // namespace

bool ProcessEnding() noexcept {
  if (g_detachingForExit.load(std::memory_order_acquire)) return true;
  return g_shutdownInProgress != nullptr && g_shutdownInProgress() != FALSE;
}

}  // namespace platform

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // A non-null `reserved` at detach: the process ends (a FreeLibrary passes null, and the
  // DLL, pinned, never gets one anyway).
  if (reason == DLL_PROCESS_DETACH && reserved != nullptr)
    platform::g_detachingForExit.store(true, std::memory_order_release);
  return TRUE;
}
