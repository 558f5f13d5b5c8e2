#include "host/cloud_processing.h"

#include "log/log.h"
#include "log/thread_log_context.h"
#include "platform/fp_control.h"

namespace {

std::string InstanceName(const CPluginParameters& parameters) {
  if (std::optional<std::string> header = parameters.GetParamOptional("LOG_HEADER")) return *header;
  return ThreadLogContextText();
}

}  // namespace

CCloudProcessing::CCloudProcessing(bool file_mode, const CPluginParameters& parameters)
    : instance_name_(InstanceName(parameters)),
      parameters_(parameters),
      file_mode_(file_mode),
      undo_(this, "dummy", &undo_store_) {
  // Denormal arithmetic is slow, and nothing here needs numbers that small.
  EnableFlushDenormalsToZero();
  // "STATE_FILENAME", "STATE_ONAIR" and "STATE_RO" configure the state storage and are
  // read here once it exists.
}

CCloudProcessing::~CCloudProcessing() {
  // A subclass has detached already; this covers any other.
  DetachHost();
}

bool CCloudProcessing::IsStageReady() { return true; }

DelayEstimate CCloudProcessing::GetDelayEstimate(const std::string&) { return {0, 1}; }

bool CCloudProcessing::GetOperatingState() { return CCloudProcessing::IsStageReady(); }

void CCloudProcessing::SetProcessChunkFrames(std::int32_t frames) { frames_ = frames; }

bool CCloudProcessing::HasStage() { return GetStage() != nullptr; }

MetadataInfoList CCloudProcessing::GetMetadataInfoList() { return {}; }

AuxOutputList CCloudProcessing::GetAuxOutputList() { return {}; }

// The stage exists from the end of CMpxProcessing's construction to the start of its
// destruction, and only a CMpxProcessing is ever instantiated: these calls need no test
// of the pointer.

void CCloudProcessing::ApplySettings() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  GetStage()->ApplySettings();
}

void CCloudProcessing::ApplySettingsNow() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  GetStage()->ApplySettingsNow();
}

void CCloudProcessing::ApplySettingsTry() {
  { std::lock_guard<std::mutex> wait_for_holder(settings_mutex_); }
  ApplySettings();
}

void CCloudProcessing::StartStage() {
  ThreadLogContextScope context(instance_name_.c_str());
  operating_.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> lock(settings_mutex_);
  GetStage()->ApplySettings();
}

void CCloudProcessing::ReportProcessingSpeed() {
  if (!file_mode_) return;
  LOGM(LL_INFO, " Processing speed was ", audio_watch_.FormatProcessingSpeed(frames_),
       " x realtime");
}

void CCloudProcessing::SetupAuxOutputs(std::int32_t frames, std::int32_t rate) {
  aux_outputs_.Setup(GetAuxOutputList(), frames, rate);
}

bool CCloudProcessing::ActivateAuxOutput(std::string_view name, bool on) {
  return aux_outputs_.Activate(name, on);
}

bool CCloudProcessing::IsAuxOutputActive(std::string_view name) const {
  return aux_outputs_.IsActive(name);
}
