/*
 * Reads of the wall clock go through one atomic function pointer, which can be swapped without a
 * lock; null selects the system's clock.
 */
#include "platform/system_clock.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<SystemClockFn> g_clockOverride{nullptr};
}

std::uint64_t SystemTimeMicros() {
  const SystemClockFn clock = g_clockOverride.load(std::memory_order_acquire);
  return clock ? clock() : NativeSystemTimeMicros();
}

SystemClockFn SetSystemClockOverride(SystemClockFn clock) {
  return g_clockOverride.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace platform
