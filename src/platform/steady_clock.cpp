/*
 * Reads nanoseconds from the installed source, or from std::chrono::steady_clock while that is
 * null.
 */
#include "platform/steady_clock.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<SteadyClockSource> g_source{nullptr};

}  // namespace

std::int64_t SteadyClockNs() {
  if (SteadyClockSource source = g_source.load(std::memory_order_acquire)) return source();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SteadyClockSource SetSteadyClockSource(SteadyClockSource source) {
  // One atomic step swaps and returns the old source, which the caller can reinstall later.
  return g_source.exchange(source, std::memory_order_acq_rel);
}
