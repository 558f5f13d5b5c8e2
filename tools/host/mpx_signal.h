// The test signal the stand-in host feeds: stereo FM composite (MPX) at 192 kHz.
//
//   mpx = 0.45 (L + R) + 0.45 (L - R) sin(2 theta) + 0.09 sin(theta)
//
// where theta is the 19 kHz pilot's phase, so the 38 kHz stereo subcarrier is exactly
// twice the pilot's phase (locked to it), L is a 997 Hz tone and R a 3001 Hz tone, both
// at 0.9. The peak stays below 0.9, under full scale. Each sample is computed from its
// index alone (phases reduced in integers), so any sample can be recomputed by the
// receiver and nothing drifts over a long run. The two tones have no common divisor
// with the rate, so the signal repeats only once a second: a sample comparison sees
// a shift of whole chunks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpxsignal {

constexpr int kSampleRate = 192000;
constexpr int kPilotHz = 19000;
constexpr int kLeftHz = 997;
constexpr int kRightHz = 3001;
constexpr double kToneLevel = 0.9;   // left and right tone amplitude
constexpr double kSumLevel = 0.45;   // mono sum and stereo difference weight
constexpr double kPilotLevel = 0.09;

// [any-thread] The sample at absolute index `n` (0 is the first sample of a stream).
float SampleAt(std::uint64_t n);

// [any-thread] `count` samples from index `first` into `out` (caller owns `out`).
void Fill(std::uint64_t first, float* out, std::size_t count);

// [any-thread] The 16-bit value the stand-in encoder sends for `x`
// (clamped to [-1, 1], times 32767, rounded to nearest; NaN gives 0).
std::int16_t ToPcm16(float x);

}  // namespace mpxsignal
