#include "host/cloud_processing.h"

#include "log/thread_log_context.h"

CCloudProcessing::CCloudProcessing(bool file_mode)
    : instance_name_(ThreadLogContextText()), file_mode_(file_mode) {}

CCloudProcessing::~CCloudProcessing() = default;

bool CCloudProcessing::IsStageReady() { return true; }

DelayEstimate CCloudProcessing::GetDelayEstimate(const std::string&) { return {0, 1}; }

bool CCloudProcessing::GetOperatingState() { return CCloudProcessing::IsStageReady(); }

void CCloudProcessing::SetProcessChunkFrames(std::int32_t frames) { frames_ = frames; }

bool CCloudProcessing::HasStage() { return GetStage() != nullptr; }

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
