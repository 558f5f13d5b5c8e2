// The audio path: one chunk per call on the host's audio thread, and the queries about
// chunk size, delay and operation.
#include <cstdint>

#include "plugin/callback_frame.h"
#include "plugin/plugin_callbacks.h"
#include "plugin/supported_frames.h"

namespace {

constexpr std::uintptr_t kAlignmentMask = 63;  // both buffers sit on 64-byte boundaries

bool Aligned(const void* address) {
  return (reinterpret_cast<std::uintptr_t>(address) & kAlignmentMask) == 0;
}

}  // namespace

extern "C" {

void plugqrnl_ProcessAudio(PluginInstance* instance, const float* input, float* output) {
  // Everything here, the lines included, goes through the asynchronous logger: the
  // audio thread never waits for the host's logger.
  InstanceFrame<CAsyncLogger>("ProcessAudio", instance, NoResult{}, kNullMessage,
                              [input, output](PluginInstance& self) {
                                if (!Aligned(input) || !Aligned(output)) {
                                  LOGA(LL_ERROR, "plugqrnl_ProcessAudio with unaligned pointers");
                                  return NoResult{};
                                }
                                // A null input reaches the stage, which feeds silence
                                // without reading it.
                                self.processing.ProcessAudioChunk(input, output);
                                return NoResult{};
                              });
}

int plugqrnl_GetProcessChunkFrames(PluginInstance* instance) {
  return InstanceFrame("GetProcessChunkFrames", instance, 0, kNullMessage,
                       [](PluginInstance& self) { return static_cast<int>(self.processing.GetFrames()); });
}

const int* plugqrnl_GetPossibleProcessChunkFrames(void) { return kSupportedFrames; }

int plugqrnl_GetEstimatedDelay(PluginInstance* instance) {
  return InstanceFrame("GetEstimatedDelay", instance, 0, kNullMessage,
                       [](PluginInstance& self) { return DelayFramesOf(self, std::string()); });
}

int plugqrnl_IsOperating(PluginInstance* instance) {
  return InstanceFrame("IsOperating", instance, 0, kNullSilent, [](PluginInstance& self) {
    return self.processing.GetOperatingState() ? 1 : 0;
  });
}

}  // extern "C"
