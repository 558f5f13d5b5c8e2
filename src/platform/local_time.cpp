/*
 * Converts an instant to local calendar fields through an atomic override slot, falling back to
 * the system's conversion when the slot is null.
 */
#include "platform/local_time.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<LocalTimeFn> g_localTimeOverride{nullptr};
}

bool ToLocalTime(std::int64_t secondsSince1970, LocalTime& out) {
  out = LocalTime{};
  const LocalTimeFn convert = g_localTimeOverride.load(std::memory_order_acquire);
  const bool ok =
      convert ? convert(secondsSince1970, out) : NativeToLocalTime(secondsSince1970, out);
  // A converter may have filled some fields before it failed; clearing again keeps partial results
  // from the caller.
  if (!ok) out = LocalTime{};
  return ok;
}

LocalTime LocalTimeFromCalendar(const std::tm& parts) {
  // tm_year 124 with tm_mon 0 becomes year 2024, month 1.
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

LocalTimeFn SetLocalTimeOverride(LocalTimeFn convert) {
  return g_localTimeOverride.exchange(convert, std::memory_order_acq_rel);
}

}  // namespace platform
