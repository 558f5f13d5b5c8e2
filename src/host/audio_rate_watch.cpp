/*
 * Measures the rate at which audio arrives by counting chunks against the steady clock. Tick does
 * the counting and the warning, and FormatProcessingSpeed reads the same window and count
 * afterwards.
 */
#include "host/audio_rate_watch.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "log/log.h"
#include "platform/steady_clock.h"

namespace {

// Samples per second over a window, in single precision as the rate has always been
// computed: chunks / whole milliseconds x frames x 1000.
float WindowRate(std::uint32_t chunks, std::int64_t elapsed_ns, std::int32_t frames) {
  const std::int64_t elapsed_ms = elapsed_ns / 1'000'000;
  // For example, 1000 chunks of 1920 frames in 10000 ms give 0.1 x 1920 x 1000 = 192000.
  return static_cast<float>(chunks) / static_cast<float>(elapsed_ms) * static_cast<float>(frames) *
         1000.0f;
}

}  // namespace

void CAudioRateWatch::Tick(std::int32_t frames, bool file_mode) {
  if (!started_) {
    started_ = 1;
    window_start_ = SteadyClockNs();
    window_chunks_ = 1;
  } else {
    ++window_chunks_;
  }
  if (file_mode) return;
  const std::int64_t now = SteadyClockNs();
  if (now - window_start_ <= kWindowNs) return;
  const float rate = WindowRate(window_chunks_, now - window_start_, frames);
  const float nominal = static_cast<float>(kNominalRate);
  // Relative and without sign: 190000 gives 2000 / 192000, about 0.0104, which is over the
  // tolerance and warns.
  const float deviation = std::fabs(rate - nominal) / nominal;
  if (static_cast<double>(deviation) > kTolerance)
    LOGA(LL_WARN, " Audio rate is ", static_cast<double>(rate), " sample/sec instead of ",
         kNominalRate);
  // Zero, not one: the chunk that closes a window has already been counted in it.
  window_chunks_ = 0;
  window_start_ = now;
}

std::string CAudioRateWatch::FormatProcessingSpeed(std::int32_t frames) const {
  const float rate = WindowRate(window_chunks_, SteadyClockNs() - window_start_, frames);
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << static_cast<double>(rate) / kNominalRate;
  return text.str();
}
