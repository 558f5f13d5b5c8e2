// The wall clock, as microseconds since 1970-01-01 00:00:00 UTC.
//
// Tests replace the clock through SetSystemClockOverride so that log records get a
// known time; production code never does.
#pragma once

#include <cstdint>

namespace platform {

using SystemClockFn = std::uint64_t (*)();

// [any-thread] Microseconds since 1970 from the installed override or the real clock.
std::uint64_t SystemTimeMicros();

// [control-thread] Installs a replacement clock (nullptr restores the real one) and
// returns the previous replacement. Meant for tests; not synchronised with readers
// beyond the atomic pointer itself.
SystemClockFn SetSystemClockOverride(SystemClockFn clock);

// [any-thread] Converts a count of 100-nanosecond intervals since 1601-01-01 UTC
// (the Windows file time) to microseconds since 1970, in unsigned arithmetic.
constexpr std::uint64_t FileTimeToUnixMicros(std::uint64_t fileTime) {
  return fileTime / 10u - 11644473600000000ull;
}

// [any-thread] The real clock of the operating system (implemented per platform).
std::uint64_t NativeSystemTimeMicros();

}  // namespace platform
