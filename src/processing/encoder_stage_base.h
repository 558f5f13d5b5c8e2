// CEncoderStageBase: everything of the encoder stage that does not touch samples.
//
// The stage template CEncoderStage<N, Kernels> (processing/encoder_stage.h) adds only the
// chunk path; the layout, the hand-over of configurations to the audio thread, the
// status refresh and the queries live here once, compiled for the baseline processor,
// and are shared by every build and frame count.
//
// The hand-over: control threads run CEncoderManager::Configure into `pending` under
// the stage mutex, copy the complete result into a slot of their own and publish it
// by exchanging that slot with the middle one. The audio thread, at the start of every
// chunk, looks at the middle slot and, when it holds a fresh configuration, takes it
// with one atomic exchange, giving its previous slot back in the same step. Three
// slots, each owned by one side at a time: the audio thread never waits, never makes a
// system call, and never misses a published configuration, however busy the control
// threads are. No slot the audio thread feeds from is written by anyone else, and the
// references of an old configuration are released on the control thread that reuses
// its slot.
#pragma once

#include <atomic>
#include <cstdint>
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
  // then publish a copy of it, which the audio thread adopts at its next chunk. Throws
  // a system error when the lock fails; exceptions of Configure pass on, and nothing
  // is published then (a configuration published before stays published).
  //
  // ApplySettingsNow keeps the interface's default, which calls this: writing the
  // slot the audio thread feeds from would race with it. The hand-over gives the same
  // effect from the next chunk on.
  void ApplySettings() override;
  // [control-thread] Under the stage mutex, the encoder part of the status record from
  // the pending configuration.
  void RefreshStatus() override;
  // [any-thread] (0, 1) for every id: the stage adds no delay. Takes no lock and never
  // waits, also while a reconfiguration runs.
  DelayEstimate GetDelayEstimate(const std::string& audio_id) override;
  // [audio-thread] Always true.
  bool IsStageReady() override;
  // [any-thread] The owner's operating flag.
  bool GetOperatingState() override;
  // [timer-thread] Creates the encoder when one is due (CEncoderManager::CreateEncoder),
  // holding the stage mutex only before and after the library's call, so that a client
  // that asks for the status meanwhile never waits for a library that is slow to
  // refuse. Exceptions pass on, with the creation counted as refused.
  void PrepareDeferredStart() override;
  // The pending configuration and the three slots let go of the encoder first; the
  // manager's reference goes last, which deletes the encoder instance on this thread.
  ~CEncoderStageBase() override;

 protected:
  // [control-thread] `library` is the process-wide encoder table unless a test gives
  // another one.
  CEncoderStageBase(IStageOwner* owner, CProcessVars* vars, CEncoderLibrary* library);

  // [audio-thread] Adopts the configuration published last, if the audio thread has
  // not adopted it yet: one atomic load, and one exchange when there is one. Never
  // waits, never locks.
  void AdoptPending();
  // [audio-thread] Hands `frames` checked samples to the manager with the active
  // configuration.
  void Feed(const float* chunk, int frames) {
    manager_.FeedChunk(chunk, frames, slots_[active_slot_]);
  }
  // [audio-thread] The WARN line of an invalid chunk, through the asynchronous logger.
  static void WarnInvalidInput();
  // [any-thread] The process-wide encoder table.
  static CEncoderLibrary* ProcessLibrary();
  // [control-thread] The two VERB5 lines every factory writes: the build's text and the
  // detected CPU level.
  static void LogBuild(const char* vectorize_text);

 private:
  // The middle slot's index, with kFresh while the audio thread has not taken it.
  static constexpr std::uint8_t kFresh = 0x4;
  static constexpr std::uint8_t kSlotMask = 0x3;
  // The delay the stage adds: none, counted at any rate.
  static constexpr DelayEstimate kDelay{0, 1};

  CEncoderManager manager_;
  // The result of the last configuration, for the status; under the stage mutex.
  encoder_state pending_;
  // The hand-over. slots_[active_slot_] belongs to the audio thread, slots_[spare_slot_]
  // to the control thread that holds the stage mutex, and the third to whoever takes
  // it from middle_ next.
  encoder_state slots_[3];
  std::uint8_t active_slot_ = 0;  // audio thread only
  std::uint8_t spare_slot_ = 1;   // under the stage mutex
  std::atomic<std::uint8_t> middle_{2};
  static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
};
