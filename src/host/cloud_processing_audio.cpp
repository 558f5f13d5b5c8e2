// The processing host object's side of the audio path: the chunk count with the
// audio-rate watch, then the stage. Audio thread only; no lock, no host call.
#include "host/cloud_processing.h"

namespace {

// Counts the chunk, hands it to the stage through `process`, and raises the restart
// request when the stage's readiness changed meanwhile: the timer thread carries out
// the deferred start, never the audio thread.
template <typename Process>
void RunChunk(CCloudProcessing& owner, Process&& process) {
  owner.AudioTick();
  const bool ready = owner.IsStageReady();
  process(*owner.GetStage());
  if (owner.IsStageReady() != ready) owner.RaiseRestartRequest();
}

}  // namespace

void CCloudProcessing::AudioTick() { audio_watch_.Tick(frames_, file_mode_); }

void CCloudProcessing::ProcessAudioChunk(const float* in, float* out) {
  RunChunk(*this, [&](CProcessStage& stage) { stage.ProcessAudioChunk(in, out); });
}

void CCloudProcessing::ProcessAudioChunkBuffered(const float*& in, float*& out) {
  RunChunk(*this, [&](CProcessStage& stage) { stage.ProcessAudioChunkBuffered(in, out); });
}
