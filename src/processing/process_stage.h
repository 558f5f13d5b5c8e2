// CProcessStage: the interface through which a processing host object drives the
// processing stage of its instance.
//
// The host's audio thread hands the stage one chunk per call; control threads tell it
// to apply new settings, refresh the status, estimate its delay and hear of new host
// values. The one implementation is CEncoderStage (processing/encoder_stage.h), made by
// CMpxProcessing::CreateStages.
//
// Thread rules:
// - The audio operations (ProcessAudioChunk, ProcessAudioChunkBuffered, IsStageReady)
//   run on the host's audio thread only and never block: an implementation takes
//   configurations from control threads through atomics, never through the stage
//   mutex.
// - ApplySettingsNow, ApplySettings and RefreshStatus read or write the owner's
//   settings-and-status record; the owner calls them only while it holds its settings
//   mutex, and the implementation takes the stage mutex inside them. Lock order: the
//   owner's settings mutex, then the stage mutex; never the other way round.
// - GetDelayEstimate and GetOperatingState run on any thread, the audio thread
//   included, without the owner's settings mutex; they never wait.
// - PrepareDeferredStart runs without the owner's settings mutex and takes the stage
//   mutex only for moments, never across a library call that may take long.
// - Destruction runs on the thread that deletes the owner's stage, after the last
//   audio and control call.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

class CPreset_Provider;
class CHostServices;
class CMetadataStore;

// Delay that a stage adds: `delay` samples counted at `rate` samples per second.
using DelayEstimate = std::pair<std::int32_t, std::int32_t>;

class CProcessStage {
 public:
  // The marker word every stage carries from construction to destruction.
  static constexpr std::uint32_t kTag = 0xCAFEBABE;

  CProcessStage() = default;
  CProcessStage(const CProcessStage&) = delete;
  CProcessStage& operator=(const CProcessStage&) = delete;

  // The virtual operations, in slot order.

  // [audio-thread] One chunk of the stage's frame count: `in` holds the samples; the
  // stage never touches `out`.
  virtual void ProcessAudioChunk(const float* in, float* out) = 0;
  // [audio-thread] As ProcessAudioChunk, with the locations that hold the pointers;
  // the samples are copied before they are processed.
  virtual void ProcessAudioChunkBuffered(const float*& in, float*& out) = 0;
  // [control-thread] The storage provider of the owner. Default: ignored.
  virtual void SetStorageProvider(const std::shared_ptr<CPreset_Provider>& provider);
  // [control-thread] The host's services. Default: ignored, returns true.
  virtual bool AttachHost(const std::shared_ptr<CHostServices>& services);
  // [any-thread] Reserved. Default: does nothing.
  virtual void SpareHook();
  // [control-thread, owner's settings mutex held] Reconfigure so that the new
  // configuration is in force from the next chunk on. Default: ApplySettings.
  virtual void ApplySettingsNow();
  // [control-thread, owner's settings mutex held] Prepare a new configuration for the
  // audio thread to adopt.
  virtual void ApplySettings() = 0;
  // [control-thread, owner's settings mutex held] Write the stage's part of the status
  // record.
  virtual void RefreshStatus() = 0;
  // [any-thread] The delay the stage adds for the audio stream `audio_id`. Never waits.
  virtual DelayEstimate GetDelayEstimate(const std::string& audio_id) = 0;
  // [any-thread] A host value changed. Default: ignored.
  virtual void OnMetadataChanged(CMetadataStore& store);
  // The owner deletes its stage once no call can reach it any more.
  virtual ~CProcessStage();

  // [audio-thread] Whether the stage takes chunks.
  virtual bool IsStageReady() = 0;
  // [any-thread] Whether the instance is operating (the owner's operating flag).
  virtual bool GetOperatingState() = 0;
  // [timer-thread, no lock of the owner's held] The first half of the owner's deferred
  // start: makes what the library may take seconds to make or refuse (the encoder)
  // while the owner's settings stay free. The owner then has the stage ApplySettings,
  // which takes it up. One call at a time. Default: nothing.
  virtual void PrepareDeferredStart();

  // [any-thread] The marker word, kTag for every live stage.
  std::uint32_t GetTag() const { return tag_; }

 protected:
  // The stage mutex: it serialises control threads; the audio thread never touches it.
  std::mutex& StageMutex() { return mutex_; }

 private:
  const std::uint32_t tag_ = kTag;
  std::mutex mutex_;
};
