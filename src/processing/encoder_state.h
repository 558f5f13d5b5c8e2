// encoder_state: one complete encoder configuration, prepared by a control thread and
// adopted by the audio thread.
//
// A stage keeps the pending one, written in full under the stage mutex by
// CEncoderManager::Configure, and three slots through which copies of it reach the
// audio thread (processing/encoder_stage_base.h); the audio thread only reads them.
// Copying shares the encoder reference; its count is atomic, so copies may be released
// on different threads. Copying allocates nothing.
#pragma once

#include <memory>

class CEncoderInstance;

struct encoder_state {
  // At least one destination of the settings is on.
  bool on = false;
  // The total rate in kbit/s that the last configuration computed.
  float total_rate = 0.0f;
  // The chosen encoding version supports RTP headers (version above 4).
  bool supports_rtp = false;
  // The chosen encoding version supports partial key frames (version above 4).
  bool supports_partial_keyframe = false;
  // The encoder instance to feed; empty while none exists.
  std::shared_ptr<CEncoderInstance> encoder;
};
