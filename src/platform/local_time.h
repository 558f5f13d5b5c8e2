// Conversion of seconds since 1970 to the local calendar time of the system's zone.
//
// Tests pin the zone (TZ=UTC) or replace the conversion through SetLocalTimeOverride.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

struct LocalTime {
  int year = 0;    // full calendar year
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60
};

using LocalTimeFn = bool (*)(std::int64_t secondsSince1970, LocalTime& out);

// [any-thread] Local calendar time of the given instant through the installed override
// or the system's rules. Returns false (and leaves `out` zeroed) when the instant
// cannot be converted.
bool ToLocalTime(std::int64_t secondsSince1970, LocalTime& out);

// [control-thread] Installs a replacement conversion (nullptr restores the system's)
// and returns the previous replacement. Meant for tests.
LocalTimeFn SetLocalTimeOverride(LocalTimeFn convert);

// [any-thread] The fields of a C calendar time (years since 1900, months from 0).
LocalTime LocalTimeFromCalendar(const std::tm& parts);

// [any-thread] The system's conversion (implemented per platform).
bool NativeToLocalTime(std::int64_t secondsSince1970, LocalTime& out);

}  // namespace platform
