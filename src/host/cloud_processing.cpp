#include "host/cloud_processing.h"

#include <algorithm>
#include <chrono>

#include "log/log.h"
#include "log/thread_log_context.h"
#include "platform/fp_control.h"
#include "platform/steady_clock.h"

namespace {

// Clears a flag when its scope is left, also by an exception, so that what the flag's
// holder did is seen by the next thread that sets it.
class ScopedClear {
 public:
  explicit ScopedClear(std::atomic<bool>& flag) noexcept : flag_(flag) {}
  ~ScopedClear() { flag_.store(false, std::memory_order_release); }
  ScopedClear(const ScopedClear&) = delete;
  ScopedClear& operator=(const ScopedClear&) = delete;

 private:
  std::atomic<bool>& flag_;
};

std::string InstanceName(const CPluginParameters& parameters) {
  if (std::optional<std::string> header = parameters.GetParamOptional("LOG_HEADER")) return *header;
  return ThreadLogContextText();
}

}  // namespace

CCloudProcessing::CCloudProcessing(bool file_mode, const CPluginParameters& parameters)
    : instance_name_(InstanceName(parameters)),
      parameters_(parameters),
      file_mode_(file_mode),
      undo_(this, "dummy", &undo_store_),
      state_storage_(this, parameters.GetParamBool("DEBUG_PRESETLOAD").has_value()) {
  // Denormal arithmetic is slow, and nothing here needs numbers that small.
  EnableFlushDenormalsToZero();
  if (std::optional<std::string> name = parameters_.GetParamOptional("STATE_FILENAME");
      name && !name->empty())
    state_storage_.SetStateFileName(*name);
  if (std::optional<std::string> name = parameters_.GetParamOptional("STATE_ONAIR");
      name && !name->empty())
    state_storage_.SetOnairFileName(*name);
  if (parameters_.GetParamBool("STATE_RO").value_or(false)) state_storage_.SetReadOnly(true);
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

void CCloudProcessing::SetStorageProvider(const std::shared_ptr<CPreset_Provider>& provider) {
  state_storage_.SetProvider(provider);
  if (CProcessStage* stage = GetStage()) stage->SetStorageProvider(provider);
}

void CCloudProcessing::OnStorageFileEvent(int kind, const std::filesystem::path& path) {
  state_storage_.OnStorageFileEvent(kind, path);
}

bool CCloudProcessing::RestoreState() { return state_storage_.LoadState(); }

bool CCloudProcessing::StoreState() { return state_storage_.SaveSettingsState(); }

void CCloudProcessing::SetManualEventFactory(ManualEventFactory factory) {
  std::lock_guard<std::mutex> lock(event_factory_mutex_);
  manual_event_factory_ = std::move(factory);
}

void CCloudProcessing::OnFileChanged_Async(int kind, const std::filesystem::path& path) {
  static constexpr std::chrono::seconds kWait{5};
  ManualEventFactory factory;
  {
    std::lock_guard<std::mutex> lock(event_factory_mutex_);
    factory = manual_event_factory_;
  }
  auto handle = [this, kind, path]() {
    ThreadLogContextScope context(instance_name_.c_str());
    OnStorageFileEvent(kind, path);
  };
  // Without the host's events the handling runs on the calling thread.
  if (!factory) {
    handle();
    return;
  }
  if (!RunOnManualEventThread(factory, handle, kWait)) LOGM(LL_ERROR, "OnFileChanged_Async timeout");
}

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

std::int64_t CCloudProcessing::StartStage() {
  ThreadLogContextScope context(instance_name_.c_str());
  operating_.store(true, std::memory_order_release);
  CProcessStage* const stage = GetStage();
  stage->PrepareDeferredStart();
  std::lock_guard<std::mutex> lock(settings_mutex_);
  const std::int64_t locked = SteadyClockNs();
  stage->ApplySettings();
  return SteadyClockNs() - locked;
}

void CCloudProcessing::RunDeferredStart() {
  if (deferred_start_running_.exchange(true, std::memory_order_acquire)) return;
  const ScopedClear running(deferred_start_running_);
  if (TakeRestartRequest()) {
    // This start makes the attempt that a pending retry asks for.
    retry_request_.store(false, std::memory_order_relaxed);
  } else if (SteadyClockNs() < next_retry_ns_ ||
             !retry_request_.exchange(false, std::memory_order_acq_rel)) {
    return;
  }
  // Each attempt may hold the settings for as long as the library takes to refuse, so
  // the wait before the next one counts from this one's end and grows with its hold.
  // Set before the start too, so that one that throws is spaced all the same.
  next_retry_ns_ = SteadyClockNs() + kRetryIntervalNs;
  const std::int64_t held = StartStage();
  next_retry_ns_ = SteadyClockNs() + std::max(kRetryIntervalNs, (kRetrySettingsShare - 1) * held);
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
