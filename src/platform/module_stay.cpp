/*
 * Routes the module watch to the loader's native answers or to test replacements held in atomic
 * slots. WatchModuleStay opens a span and ModuleStayed closes it. The wait differs: its hook runs
 * in addition to the native wait, not instead of it.
 */
#include "platform/module_stay.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool (*)(const void*, const CodeModule&)> g_watchOverride{nullptr};
std::atomic<bool (*)(const void*)> g_stayedOverride{nullptr};
std::atomic<LoaderWaitHook> g_loaderWaitHook{nullptr};
}  // namespace

bool WatchModuleStay(const void* address, const CodeModule& module) {
  // Loaded once into a local, so the pointer tested is the one called even if another thread swaps
  // the slot.
  const auto watch = g_watchOverride.load(std::memory_order_acquire);
  return watch ? watch(address, module) : NativeWatchModuleStay(address, module);
}

bool ModuleStayed(const void* address) {
  const auto stayed = g_stayedOverride.load(std::memory_order_acquire);
  return stayed ? stayed(address) : NativeModuleStayed(address);
}

void WaitForLoadsAndUnloads() {
  if (const LoaderWaitHook hook = g_loaderWaitHook.load(std::memory_order_acquire)) hook();
  NativeWaitForLoadsAndUnloads();
}

LoaderWaitHook SetLoaderWaitHookForTesting(LoaderWaitHook hook) {
  return g_loaderWaitHook.exchange(hook, std::memory_order_acq_rel);
}

ModuleStayQueries SetModuleStayQueriesForTesting(ModuleStayQueries queries) {
  ModuleStayQueries before;
  // The two slots are exchanged one after the other, not as a pair: a query running meanwhile
  // could meet one new and one old function.
  before.watch = g_watchOverride.exchange(queries.watch, std::memory_order_acq_rel);
  before.stayed = g_stayedOverride.exchange(queries.stayed, std::memory_order_acq_rel);
  return before;
}

}  // namespace platform
