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
// ntdll's LdrLockLoaderLock and LdrUnlockLoaderLock (flags 0: wait for the lock, and
// report a failure rather than raise it). No SDK header declares them either.
using LockLoaderFn = LONG(NTAPI*)(ULONG flags, ULONG* disposition, ULONG_PTR* cookie);
using UnlockLoaderFn = LONG(NTAPI*)(ULONG flags, ULONG_PTR cookie);

std::atomic<bool> g_registered{false};
std::atomic<LockLoaderFn> g_lockLoader{nullptr};
std::atomic<UnlockLoaderFn> g_unlockLoader{nullptr};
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

template <typename Function>
Function NtdllFunction(HMODULE ntdll, const char* name) {
  return ntdll ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)))
               : nullptr;
}

// The notices and the loader's lock: the watch needs both, or it never begins.
bool RegisterForDllNotices() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto registerNotices =
      NtdllFunction<RegisterDllNoticesFn>(ntdll, "LdrRegisterDllNotification");
  const auto lockLoader = NtdllFunction<LockLoaderFn>(ntdll, "LdrLockLoaderLock");
  const auto unlockLoader = NtdllFunction<UnlockLoaderFn>(ntdll, "LdrUnlockLoaderLock");
  if (registerNotices == nullptr || lockLoader == nullptr || unlockLoader == nullptr) return false;
  g_lockLoader.store(lockLoader);
  g_unlockLoader.store(unlockLoader);
  PVOID cookie = nullptr;  // never unregistered: the process keeps the plug-in
  return registerNotices(0, &OnDllNotice, nullptr, &cookie) >= 0;
}

// Whether the image of the module at `base` is still mapped where `address` lies.
bool ImageHolds(const void* address, std::uintptr_t base) {
  MEMORY_BASIC_INFORMATION region{};
  return VirtualQuery(address, &region, sizeof region) == sizeof region &&
         region.Type == MEM_IMAGE &&
         reinterpret_cast<std::uintptr_t>(region.AllocationBase) == base;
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
  const bool held = ImageHolds(address, module.base);
  if (!held) g_watchedBase.store(0);
  return held && !g_gone.load();
}

bool NativeModuleStayed(const void* address) {
  // The image still mapped as well: an unmap whose notice did not reach the watch (one
  // the loader of Windows might make after its lock is released) still shows here.
  const std::uintptr_t base = g_watchedBase.exchange(0);
  return base != 0 && !g_gone.load() && ImageHolds(address, base);
}

void NativeWaitForLoadsAndUnloads() {
  const LockLoaderFn lockLoader = g_lockLoader.load();
  const UnlockLoaderFn unlockLoader = g_unlockLoader.load();
  if (lockLoader == nullptr || unlockLoader == nullptr) return;  // no watch began
  ULONG disposition = 0;
  ULONG_PTR cookie = 0;
  // Recursive: a DllMain that gets here holds the lock already and does not wait.
  if (lockLoader(0, &disposition, &cookie) >= 0) unlockLoader(0, cookie);
}

}  // namespace platform
