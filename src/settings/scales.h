// Range and precision records passed beside floating-point and range-checked fields.
#pragma once

struct CDoubleScale {
  double min;
  double max;
  int digits;     // decimal places kept; 0 or less: no rounding
  double factor;  // 10 to the power of digits
};

struct CIntScale {
  int min;  // inclusive
  int max;  // inclusive
};

// Every scale of the settings and status records; one constant per field.
inline constexpr CDoubleScale kKeyframeIntervalScale{0, 5, 1, 10};
inline constexpr CDoubleScale kPartialKeyframeIntervalScale{0, 5, 1, 10};
inline constexpr CDoubleScale kInMeterScale{0, 100, 2, 100};
inline constexpr CDoubleScale kPeakLevelMeterScale{0, 100, 2, 100};
inline constexpr CDoubleScale kPilotLevelMeterScale{0, 10, 2, 100};
inline constexpr CDoubleScale kRdsLevelMeterScale{0, 10, 2, 100};
inline constexpr CIntScale kPortScale{0, 65535};
inline constexpr CIntScale kTtlScale{1, 255};
inline constexpr CIntScale kRedundancyDelayScale{0, 255};
inline constexpr CIntScale kRedundancyOverheadScale{0, 255};
inline constexpr CIntScale kLimitExtraRateScale{0, 512};
