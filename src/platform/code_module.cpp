/*
 * Answers which module holds an address through one atomic slot: an installed replacement takes
 * the query, and a null slot falls through to the native lookup.
 */
#include "platform/code_module.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<ModuleQuery> g_queryOverride{nullptr};
}

CodeModule ModuleOfAddress(const void* address) {
  const ModuleQuery query = g_queryOverride.load(std::memory_order_acquire);
  return query ? query(address) : NativeModuleOfAddress(address);
}

ModuleQuery SetModuleQueryForTesting(ModuleQuery query) {
  return g_queryOverride.exchange(query, std::memory_order_acq_rel);
}

}  // namespace platform
