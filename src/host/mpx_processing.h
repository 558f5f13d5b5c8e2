// CMpxProcessing: the processing host object that the plug-in instantiates.
//
// It checks the processor, creates the processing stage of the build that suits the
// processor and the instance's frame count, forwards the stage queries to it and
// deletes it again. The stage exists from the end of construction to the start of
// destruction.
#pragma once

#include <cstdint>
#include <string>

#include "host/cloud_processing.h"

class CMpxProcessing final : public CCloudProcessing {
 public:
  // [control-thread] Constructs the base with `file_mode` and `parameters`, logs FATAL
  // when the processor lacks a feature of its detected level, then creates the stage
  // for `frames` frames per chunk. Throws std::runtime_error for a frame count without
  // a stage class.
  CMpxProcessing(bool file_mode, const CPluginParameters& parameters, std::int32_t frames);
  // [control-thread] Detaches from the host, then deletes the stage; no audio or
  // control call may still run.
  ~CMpxProcessing() override;

  // [audio-thread] The stage's IsStageReady.
  bool IsStageReady() override;
  // [any-thread] The stage's delay estimate for `audio_id`; no lock, never waits.
  DelayEstimate GetDelayEstimate(const std::string& audio_id) override;
  // [any-thread] The stage's GetOperatingState.
  bool GetOperatingState() override;
  // [control-thread] Stores `frames`, then creates the stage of the highest build the
  // processor runs (at most the detected level's) and installs it. Returns the previous stage
  // (owned by the caller) or null. Throws std::runtime_error "CreateStages with unsupported IO
  // Frame Count" for other counts; the installed stage then stays as it was.
  CProcessStage* CreateStages(std::int32_t frames) override;
};
