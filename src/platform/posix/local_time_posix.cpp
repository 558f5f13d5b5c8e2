/*
 * Turns seconds since 1970 into local calendar fields; when localtime_r fails, `out` keeps its old
 * value.
 */
#include <time.h>

#include "platform/local_time.h"

namespace platform {

bool NativeToLocalTime(std::int64_t secondsSince1970, LocalTime& out) {
  const time_t seconds = static_cast<time_t>(secondsSince1970);
  tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) return false;
  out = LocalTimeFromCalendar(parts);
  return true;
}

}  // namespace platform
