#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "mpx_signal.h"

namespace {

using namespace mpxsignal;

// 2/N times the sum of x[n] * ref(n) over one second: the amplitude of the part of x
// that follows ref, for any tone with a whole number of cycles per second.
template <typename Ref>
double Correlate(const std::vector<float>& x, std::uint64_t first, Ref ref) {
  double sum = 0;
  for (std::size_t i = 0; i < x.size(); ++i) sum += x[i] * ref(first + i);
  return 2.0 * sum / static_cast<double>(x.size());
}

double Sin(double hz, std::uint64_t n) {
  return std::sin(2 * std::numbers::pi * std::fmod(hz * static_cast<double>(n), kSampleRate) / kSampleRate);
}
double Cos(double hz, std::uint64_t n) {
  return std::cos(2 * std::numbers::pi * std::fmod(hz * static_cast<double>(n), kSampleRate) / kSampleRate);
}

class MpxSignalTest : public ::testing::TestWithParam<std::uint64_t> {};

// A stereo decoder that takes its 38 kHz reference from the pilot it finds (a sine
// of phase 0) recovers each tone on its own channel only: the subcarrier is locked to
// the pilot, also after billions of samples.
TEST_P(MpxSignalTest, PilotLockedSubcarrierSeparatesLeftAndRight) {
  const std::uint64_t first = GetParam();
  std::vector<float> x(kSampleRate);
  Fill(first, x.data(), x.size());

  EXPECT_NEAR(Correlate(x, first, [](std::uint64_t n) { return Sin(kPilotHz, n); }), kPilotLevel, 1e-4);
  EXPECT_NEAR(Correlate(x, first, [](std::uint64_t n) { return Cos(kPilotHz, n); }), 0.0, 1e-4);

  // Demodulated difference: 2 x sin(2 theta) carries L - R at audio frequencies.
  std::vector<float> difference(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    difference[i] = static_cast<float>(2 * x[i] * Sin(2.0 * kPilotHz, first + i));
  const struct {
    int hz;
    double left, right;
  } tones[] = {{kLeftHz, kToneLevel, 0}, {kRightHz, 0, kToneLevel}};
  for (const auto& t : tones) {
    auto tone = [&](std::uint64_t n) { return Sin(t.hz, n); };
    const double sum = Correlate(x, first, tone) / kSumLevel;            // L + R
    const double diff = Correlate(difference, first, tone) / kSumLevel;  // L - R
    EXPECT_NEAR((sum + diff) / 2, t.left, 2e-3) << t.hz;
    EXPECT_NEAR((sum - diff) / 2, t.right, 2e-3) << t.hz;
  }
}

INSTANTIATE_TEST_SUITE_P(Offsets, MpxSignalTest, ::testing::Values(0ull, 12345ull, 5'000'000'007ull));

TEST(MpxSignal, PeakBelowFullScaleAndRepeatsOnlyEverySecond) {
  std::vector<float> x(2 * kSampleRate);
  Fill(0, x.data(), x.size());
  float peak = 0;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  EXPECT_LT(peak, 0.95f);
  EXPECT_GT(peak, 0.7f);
  // A shift by a chunk (or anything under a second) changes the samples...
  for (std::size_t shift : {128u, 256u, 960u, 1024u, 96000u})
    EXPECT_NE(x[1000], x[1000 + shift]) << shift;
  // ...a second does not.
  EXPECT_EQ(x[1000], x[1000 + kSampleRate]);
}

TEST(MpxSignal, Pcm16MatchesTheEncodersConversion) {
  EXPECT_EQ(ToPcm16(0.5f), 16384);  // 16383.5 rounds to even
  EXPECT_EQ(ToPcm16(1.0f), 32767);
  EXPECT_EQ(ToPcm16(2.0f), 32767);
  EXPECT_EQ(ToPcm16(-2.0f), -32767);
  EXPECT_EQ(ToPcm16(std::nanf("")), 0);
  EXPECT_EQ(ToPcm16(3.0f / 32767), 3);
}

}  // namespace
