// The steady clock in nanoseconds, with a seam that tests replace.
//
// Everything that measures intervals (the audio-rate watch, the processing-speed
// report, the status-refresh throttle, the interface rescan) reads this clock, so a
// test can drive all of them from one fake source without sleeping.
#pragma once

#include <cstdint>

// [any-thread] Nanoseconds of a monotonic clock with an arbitrary origin. Never blocks
// and never allocates, so the audio thread may call it.
std::int64_t SteadyClockNs();

// The source the clock reads: a plain function, so the audio thread reads it through
// one atomic load.
using SteadyClockSource = std::int64_t (*)();

// [control-thread] Test seam: makes SteadyClockNs read `source` from now on; null
// restores the real clock. Returns the source that was installed before (null for the
// real clock). Switch it only while no other thread depends on the clock's continuity.
SteadyClockSource SetSteadyClockSource(SteadyClockSource source);
