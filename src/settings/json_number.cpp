#include "settings/json_number.h"

#include <cfenv>
#include <cmath>

double RoundToScale(double value, const CDoubleScale& scale) {
  if (scale.digits <= 0) return value;
  return std::nearbyint(value * scale.factor) / scale.factor;
}

double JsonNumberForWrite(double value, const CDoubleScale& scale) {
  std::fenv_t saved;
  std::feholdexcept(&saved);
  double result = value;
  if (!std::isfinite(value)) {
    result = std::isnan(value) ? kJsonNaNValue
             : value > 0       ? kJsonPlusInfinityValue
                               : kJsonMinusInfinityValue;
    std::feclearexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
  } else if (scale.digits > 0) {
    const double scaled = value * scale.factor;
    if (std::isfinite(scaled)) {
      result = std::nearbyint(scaled) / scale.factor;
    } else {
      // A value this large has no fraction to round, and the scaled one would be an
      // infinity that no JSON text can carry: keep the value as it is.
      std::feclearexcept(FE_OVERFLOW | FE_INEXACT);
    }
  }
  std::feupdateenv(&saved);
  return result;
}
