#include "host/mpx_processing.h"

#include <stdexcept>

#include "cpu/cpu_level.h"
#include "log/log.h"
#include "processing/builds/build_choice.h"
#include "processing/stage_factory.h"

CMpxProcessing::CMpxProcessing(bool file_mode, const CPluginParameters& parameters,
                               std::int32_t frames)
    : CCloudProcessing(file_mode, parameters) {
  std::string missing;
  if (!CheckCpuSupport(missing)) LOGM(LL_FATAL, " Your CPU is not supported (miss ", missing, ")");
  CreateStages(frames);
}

CMpxProcessing::~CMpxProcessing() { delete ExchangeStage(nullptr); }

bool CMpxProcessing::IsStageReady() { return GetStage()->IsStageReady(); }

DelayEstimate CMpxProcessing::GetDelayEstimate(const std::string& audio_id) {
  return GetStage()->GetDelayEstimate(audio_id);
}

bool CMpxProcessing::GetOperatingState() { return GetStage()->GetOperatingState(); }

CProcessStage* CMpxProcessing::CreateStages(std::int32_t frames) {
  SetProcessChunkFrames(frames);
  // The build of the detected level, or, when the processor lacks one of that level's
  // features, the highest build it can run: a build with missing instructions would
  // fault.
  const StageFactory factory = FindStageFactory(HighestRunnableChunkBuild(), frames);
  if (!factory) throw std::runtime_error("CreateStages with unsupported IO Frame Count");
  return ExchangeStage(factory(this, &Vars()));
}
