// CCloudProcessing: the processing host object of one plug-in instance.
//
// It owns the settings-and-status record under its settings mutex and the processing
// stage, and carries out the deferred start that the stage asks for when audio first
// arrives. CMpxProcessing (host/mpx_processing.h) is the final class: it creates the
// stage for the instance's frame count and deletes it again.
//
// Threads and locks:
// - The settings mutex guards the record. It is held whenever the record is read or
//   written outside the audio thread, and around every call that makes the stage read
//   the settings (ApplySettings, ApplySettingsNow, ApplySettingsTry, StartStage). The
//   stage takes its own mutex inside those calls: lock order settings mutex, then stage
//   mutex. The audio thread never takes the settings mutex.
// - The stage pointer is atomic: stored by exchange at creation and destruction, read
//   without a lock.
// - The operating flag and the restart request are atomic flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "processing/process_stage.h"
#include "settings/process_vars.h"

class CCloudProcessing {
 public:
  // [control-thread] `file_mode` is true when the host processes a file rather than a
  // live stream. The instance name is the calling thread's log context (the plug-in
  // interface sets it to the instance's log header before it constructs the object).
  explicit CCloudProcessing(bool file_mode);
  CCloudProcessing(const CCloudProcessing&) = delete;
  CCloudProcessing& operator=(const CCloudProcessing&) = delete;
  virtual ~CCloudProcessing();

  // The virtual operations, in slot order.

  // [audio-thread] Whether the stage takes chunks. Base: true.
  virtual bool IsStageReady();
  // [control-thread] The delay the stage adds for `audio_id`. Base: (0, 1).
  virtual DelayEstimate GetDelayEstimate(const std::string& audio_id);
  // [any-thread] Whether the instance operates. Base: IsStageReady.
  virtual bool GetOperatingState();
  // [control-thread] Stores the frame count.
  virtual void SetProcessChunkFrames(std::int32_t frames);
  // [any-thread] Whether a stage exists.
  virtual bool HasStage();
  // [control-thread] Creates the stage for `frames` frames per chunk and installs it;
  // returns the stage installed before (owned by the caller), or null.
  virtual CProcessStage* CreateStages(std::int32_t frames) = 0;

  // [control-thread] Under the settings mutex, the stage prepares new encoder settings
  // from the record for the audio thread to adopt.
  void ApplySettings();
  // [control-thread] Under the settings mutex, the stage reconfigures so that the new
  // settings are in force from the next chunk on.
  void ApplySettingsNow();
  // [control-thread] Waits for any holder of the settings mutex, then ApplySettings.
  void ApplySettingsTry();
  // [timer-thread] The deferred start: sets the operating flag, then, under the
  // instance's log context and the settings mutex, the stage's ApplySettings.
  void StartStage();

  // [any-thread] The instance's name (its log header); fixed after construction.
  const std::string& GetInstanceName() const { return instance_name_; }
  // [any-thread] Frames per chunk; 0 until CreateStages or SetProcessChunkFrames.
  std::int32_t GetFrames() const { return frames_; }
  // [any-thread] Whether the host processes a file.
  bool IsFileMode() const { return file_mode_; }

  // The settings mutex and the record it guards. [any-thread] for the mutex; the record
  // only while holding it.
  std::mutex& SettingsMutex() { return settings_mutex_; }
  CProcessVars& Vars() { return vars_; }

  // [any-thread] The operating flag: false until the first deferred start.
  bool IsOperating() const { return operating_.load(std::memory_order_acquire); }

  // [audio-thread] Asks for a deferred start; merges with a request still pending.
  void RaiseRestartRequest() { restart_request_.store(true, std::memory_order_release); }
  // [timer-thread] Takes the pending restart request, if any.
  bool TakeRestartRequest() { return restart_request_.exchange(false, std::memory_order_acq_rel); }

  // [any-thread] The stage, or null before creation and after destruction. Owned by
  // this object.
  CProcessStage* GetStage() const { return stage_.load(std::memory_order_acquire); }

 protected:
  // [control-thread] Installs `stage` (owned from now on) and returns the stage that
  // was installed before, which the caller owns.
  CProcessStage* ExchangeStage(CProcessStage* stage) {
    return stage_.exchange(stage, std::memory_order_acq_rel);
  }

 private:
  std::int32_t frames_ = 0;
  std::string instance_name_;
  std::mutex settings_mutex_;
  CProcessVars vars_;
  std::atomic<bool> operating_{false};
  std::atomic<bool> restart_request_{false};
  std::atomic<CProcessStage*> stage_{nullptr};
  const bool file_mode_;
};
