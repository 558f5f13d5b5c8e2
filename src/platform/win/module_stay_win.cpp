#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform/module_stay.h"

namespace platform {
namespace {

// The loader's notice of a DLL's load or unload, as Microsoft documents it for ntdll's
// LdrRegisterDllNotification (no header of the SDK declares it). Loads and unloads
// carry the same record.
struct DllNotice {
  ULONG flags;
  const void* full_name;  // UNICODE_STRING
  const void* base_name;  // UNICODE_STRING
  void* base;
  ULONG size;
};
constexpr ULONG kDllUnloaded = 2;
using DllNoticeFunction = VOID(NTAPI*)(ULONG reason, const DllNotice* notice, PVOID context);
using RegisterDllNoticesFn = LONG(NTAPI*)(ULONG flags, DllNoticeFunction function, PVOID context,
                                          PVOID* cookie);

std::atomic<bool> g_registered{false};
std::atomic<std::uintptr_t> g_watchedBase{0};  // 0: none
std::atomic<bool> g_gone{false};

// Called by the loader, under its lock, for every load and unload in the process from
// registration on. It compares and stores; it calls nothing, locks nothing, logs nothing.
// The plug-in pins itself, so the function stays where the loader calls it.
VOID NTAPI OnDllNotice(ULONG reason, const DllNotice* notice, PVOID) {
  if (reason != kDllUnloaded || notice == nullptr) return;
  const auto base = reinterpret_cast<std::uintptr_t>(notice->base);
  if (base != 0 && base == g_watchedBase.load()) g_gone.store(true);
}

bool RegisterForDllNotices() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto registerNotices =
      ntdll ? reinterpret_cast<RegisterDllNoticesFn>(
                  reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrRegisterDllNotification")))
            : nullptr;
  PVOID cookie = nullptr;  // never unregistered: the process keeps the plug-in
  return registerNotices != nullptr && registerNotices(0, &OnDllNotice, nullptr, &cookie) >= 0;
}

}  // namespace

void PrepareModuleStayWatch() {
  static const bool registered = RegisterForDllNotices();  // once per process
  g_registered.store(registered);
}

bool NativeWatchModuleStay(const void* address, const CodeModule& module) {
  if (!g_registered.load() || !module.InModule()) return false;
  // No notice of an earlier watch may end this one: nothing is watched while `gone` is
  // cleared. From the base's store on, an unload is noticed; one before it shows here,
  // as the image no longer mapped at the module's base.
  g_watchedBase.store(0);
  g_gone.store(false);
  g_watchedBase.store(module.base);
  MEMORY_BASIC_INFORMATION region{};
  const bool held = VirtualQuery(address, &region, sizeof region) == sizeof region &&
                    region.Type == MEM_IMAGE &&
                    reinterpret_cast<std::uintptr_t>(region.AllocationBase) == module.base;
  if (!held) g_watchedBase.store(0);
  return held && !g_gone.load();
}

bool NativeModuleStayed(const void*) { return g_watchedBase.exchange(0) != 0 && !g_gone.load(); }

}  // namespace platform
