/*
 * Reads the Windows system time and converts it to Unix microseconds through FileTimeToUnixMicros.
 */
#include <windows.h>

#include "platform/system_clock.h"

namespace platform {

std::uint64_t NativeSystemTimeMicros() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // Widened before the shift: shifting a 32-bit value by 32 is undefined.
  return FileTimeToUnixMicros((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                              now.dwLowDateTime);
}

}  // namespace platform
