// The audio-rate watch: counts the chunks that the host delivers and warns when they
// arrive noticeably faster or slower than 192000 samples per second.
//
// A window starts at the first chunk and closes at the first chunk that arrives more
// than 10 s after its start; a pause in the audio therefore closes the window with a
// low rate. In file mode the host runs as fast as it can, so there is no warning and
// the window is never restarted: it then covers the whole run, which is what the
// processing-speed report measures.
#pragma once

#include <cstdint>
#include <string>

class CAudioRateWatch {
 public:
  static constexpr std::int32_t kNominalRate = 192000;
  static constexpr std::int64_t kWindowNs = 9'999'999'999;  // longest window that stays open
  static constexpr double kTolerance = 0.01;

  // [audio-thread] Counts one chunk of `frames` frames; outside file mode, closes the
  // window when it is over and logs " Audio rate is ..." through the asynchronous
  // logger when the rate is more than 1 % off. Takes no lock; allocates only when it
  // builds that warning, at most once per window.
  void Tick(std::int32_t frames, bool file_mode);

  // [control-thread] The processing rate as a multiple of real time over the whole
  // window, in fixed notation with one decimal ("5.0"). Call after the audio stopped.
  std::string FormatProcessingSpeed(std::int32_t frames) const;

 private:
  std::int32_t started_ = 0;
  std::int64_t window_start_ = 0;
  std::uint32_t window_chunks_ = 0;
};
