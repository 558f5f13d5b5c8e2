#include "settings/json_number.h"

#include <cmath>
#include <cstdint>

#include "platform/fp_control.h"

namespace {

// The SSE control and status register, which holds the rounding mode and exception
// flags of all double arithmetic on x86-64.
constexpr std::uint32_t kExceptionFlags =
    0x3F;  // invalid, denormal, divide, overflow, underflow, inexact
constexpr std::uint32_t kExceptionMasks = 0x1F80;
constexpr std::uint32_t kDivideOverflowUnderflow = 0x04 | 0x08 | 0x10;
constexpr std::uint32_t kOverflowInexact = 0x08 | 0x20;

// nearbyint in plain double arithmetic: rounds to an integer in the thread's current
// rounding mode (ties to even by default). The C runtimes disagree on which unit's
// rounding mode nearbyint follows; this gives every platform the same result.
double RoundToInteger(double value) {
  constexpr double kTwo52 = 4503599627370496.0;  // from here on every double is integral
  if (!(std::fabs(value) < kTwo52)) return value;
  const double rounded = value >= 0 ? (value + kTwo52) - kTwo52 : (value - kTwo52) + kTwo52;
  return std::copysign(rounded, value);
}

}  // namespace

double RoundToScale(double value, const CDoubleScale& scale) {
  if (scale.digits <= 0) return value;
  return RoundToInteger(value * scale.factor) / scale.factor;
}

double JsonNumberForWrite(double value, const CDoubleScale& scale) {
  // Hold the environment: flags cleared and exceptions masked while converting, then
  // the saved state back with whatever the conversion raised raised again.
  const std::uint32_t saved = GetFpControlWord();
  SetFpControlWord((saved & ~kExceptionFlags) | kExceptionMasks);
  double result = value;
  std::uint32_t cleared = 0;
  if (!std::isfinite(value)) {
    result = std::isnan(value) ? kJsonNaNValue
             : value > 0       ? kJsonPlusInfinityValue
                               : kJsonMinusInfinityValue;
    cleared = kDivideOverflowUnderflow;
  } else if (scale.digits > 0) {
    const double scaled = value * scale.factor;
    if (std::isfinite(scaled)) {
      result = RoundToInteger(scaled) / scale.factor;
    } else {
      // A value this large has no fraction to round, and the scaled one would be an
      // infinity that no JSON text can carry: keep the value as it is.
      cleared = kOverflowInexact;
    }
  }
  const std::uint32_t raised = GetFpControlWord() & kExceptionFlags & ~cleared;
  SetFpControlWord(saved | raised);
  return result;
}
