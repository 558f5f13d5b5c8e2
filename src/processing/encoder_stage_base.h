// CEncoderStageBase: everything of the encoder stage that does not touch samples.
//
// The stage template CEncoderStage<N, Kernels> (processing/encoder_stage.h) adds only the
// chunk path; the layout, the hand-over of configurations to the audio thread, the
// status refresh and the queries live here once, compiled for the baseline processor,
// and are shared by every build and frame count.
//
// The hand-over: control threads run CEncoderManager::Configure into `pending` under
// the stage mutex and set `pending_ready`; the audio thread, at the start of every
// chunk, only tries the mutex and, when it gets it, copies `pending` into `active`.
// Only the audio thread writes `active`, and it reads it without the mutex while it
// feeds, so no other thread ever writes what the audio thread reads.
#pragma once

#include <string>

#include "processing/encoder_manager.h"
#include "processing/encoder_state.h"
#include "processing/process_stage.h"

class IStageOwner;
class CEncoderLibrary;
struct CProcessVars;

class CEncoderStageBase : public CProcessStage {
 public:
  // [control-thread] Under the stage mutex: Configure into the pending configuration,
  // which the audio thread adopts at its next chunk that gets the mutex. Throws a
  // system error when the lock fails; exceptions of Configure pass on, and the pending
  // flag is then left as it was.
  //
  // ApplySettingsNow keeps the interface's default, which calls this: writing the
  // active configuration from here would race with the audio thread, which reads it
  // without the mutex while it feeds. The hand-over gives the same effect from the
  // next chunk on, and the audio thread stays the only writer of `active`.
  void ApplySettings() override;
  // [control-thread] Under the stage mutex, the encoder part of the status record from
  // the pending configuration.
  void RefreshStatus() override;
  // [control-thread] (0, 1): the stage adds no delay. Waits for the stage mutex.
  DelayEstimate GetDelayEstimate(const std::string& audio_id) override;
  // [audio-thread] Always true.
  bool IsStageReady() override;
  // [any-thread] The owner's operating flag.
  bool GetOperatingState() override;
  // The pending and active configurations let go of the encoder first; the manager's
  // reference goes last, which deletes the encoder instance on this thread.
  ~CEncoderStageBase() override;

 protected:
  // [control-thread] `library` is the process-wide encoder table unless a test gives
  // another one.
  CEncoderStageBase(IStageOwner* owner, CProcessVars* vars, CEncoderLibrary* library);

  // [audio-thread] Adopts the pending configuration when one is ready and the stage
  // mutex is free at once. Never waits.
  void AdoptPending();
  // [audio-thread] Hands `frames` checked samples to the manager with the active
  // configuration.
  void Feed(const float* chunk, int frames) { manager_.FeedChunk(chunk, frames, active_); }
  // [audio-thread] The WARN line of an invalid chunk, through the asynchronous logger.
  static void WarnInvalidInput();
  // [any-thread] The process-wide encoder table.
  static CEncoderLibrary* ProcessLibrary();
  // [control-thread] The two VERB5 lines every factory writes: the build's text and the
  // detected CPU level.
  static void LogBuild(const char* vectorize_text);

 private:
  CEncoderManager manager_;
  // The hand-over. pending_ready_ and pending_ only under the stage mutex; active_
  // written only by the audio thread under the mutex, read by it without.
  bool pending_ready_ = false;
  encoder_state active_;
  encoder_state pending_;
};
