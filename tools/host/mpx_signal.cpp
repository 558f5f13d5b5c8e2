#include "mpx_signal.h"

#include <cmath>
#include <numbers>

namespace mpxsignal {
namespace {

// sin(2 pi f n / rate) with f n reduced modulo the rate first, so the argument stays
// small and exact however long the stream runs.
double Tone(std::uint64_t n, int hz, int multiple = 1) {
  const std::uint64_t cycles = (n % kSampleRate) * static_cast<std::uint64_t>(hz) * multiple;
  const double phase = static_cast<double>(cycles % kSampleRate) / kSampleRate;
  return std::sin(2.0 * std::numbers::pi * phase);
}

}  // namespace

float SampleAt(std::uint64_t n) {
  const double left = kToneLevel * Tone(n, kLeftHz);
  const double right = kToneLevel * Tone(n, kRightHz);
  const double subcarrier = Tone(n, kPilotHz, 2);  // twice the pilot's phase
  const double pilot = Tone(n, kPilotHz);
  return static_cast<float>(kSumLevel * (left + right) + kSumLevel * (left - right) * subcarrier +
                            kPilotLevel * pilot);
}

void Fill(std::uint64_t first, float* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = SampleAt(first + i);
}

std::int16_t ToPcm16(float x) {
  if (std::isnan(x)) return 0;
  if (x > 1.0f) x = 1.0f;
  if (x < -1.0f) x = -1.0f;
  return static_cast<std::int16_t>(std::lrintf(x * 32767.0f));
}

}  // namespace mpxsignal
