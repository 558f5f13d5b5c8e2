// The number rules of the JSON binding: rounding to a scale and the stand-ins for
// non-finite values, which JSON cannot carry.
#pragma once

#include "settings/scales.h"

inline constexpr double kJsonNaNValue = 888880000.0;
inline constexpr double kJsonPlusInfinityValue = 9999900000.0;
inline constexpr double kJsonMinusInfinityValue = -9999900000.0;

// [any-thread] nearbyint(value * factor) / factor when digits > 0, rounded in the
// thread's current rounding mode (ties to even by default), else the value. Used by
// the readers.
double RoundToScale(double value, const CDoubleScale& scale);

// [any-thread] The number a writer puts into JSON for a double field: non-finite values
// replaced by their stand-ins, finite ones rounded to the scale. Runs with the calling
// thread's floating-point environment (the SSE control and status register) held, so
// the environment is left as it was found except for exceptions that the rounding
// itself raised (inexact).
double JsonNumberForWrite(double value, const CDoubleScale& scale);
