#include <time.h>

#include "platform/local_time.h"

namespace platform {

bool NativeToLocalTime(std::int64_t secondsSince1970, LocalTime& out) {
  const __time64_t seconds = secondsSince1970;
  tm parts{};
  if (_localtime64_s(&parts, &seconds) != 0) return false;
  out.year = parts.tm_year + 1900;
  out.month = parts.tm_mon + 1;
  out.day = parts.tm_mday;
  out.hour = parts.tm_hour;
  out.minute = parts.tm_min;
  out.second = parts.tm_sec;
  return true;
}

}  // namespace platform
