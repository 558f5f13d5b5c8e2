/*
 * Reads the wall clock in whole microseconds since 1970, so setting the system time moves it.
 */
#include <time.h>

#include "platform/system_clock.h"

namespace platform {

std::uint64_t NativeSystemTimeMicros() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace platform
