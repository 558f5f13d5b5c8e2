#include <time.h>

#include "platform/local_time.h"

namespace platform {

bool NativeToLocalTime(std::int64_t secondsSince1970, LocalTime& out) {
  const time_t seconds = static_cast<time_t>(secondsSince1970);
  tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) return false;
  out.year = parts.tm_year + 1900;
  out.month = parts.tm_mon + 1;
  out.day = parts.tm_mday;
  out.hour = parts.tm_hour;
  out.minute = parts.tm_min;
  out.second = parts.tm_sec;
  return true;
}

}  // namespace platform
