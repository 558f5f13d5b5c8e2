/*
 * Local time comes from the C runtime's reentrant conversion; `out` is left untouched when that
 * fails.
 */
#include <time.h>

#include "platform/local_time.h"

namespace platform {

bool NativeToLocalTime(std::int64_t secondsSince1970, LocalTime& out) {
  const __time64_t seconds = secondsSince1970;
  tm parts{};
  if (_localtime64_s(&parts, &seconds) != 0) return false;
  out = LocalTimeFromCalendar(parts);
  return true;
}

}  // namespace platform
