/*
 * Splits Unix seconds into UTC calendar fields.
 */
#include <time.h>

#include "platform/utc_time.h"

namespace platform {

bool ToUtcTime(std::int64_t secondsSince1970, std::tm& out) {
  const time_t seconds = static_cast<time_t>(secondsSince1970);
  out = std::tm{};
  if (gmtime_s(&out, &seconds) == 0) return true;
  // A failing gmtime_s may leave -1 in the fields, so they are zeroed again.
  out = std::tm{};
  return false;
}

}  // namespace platform
