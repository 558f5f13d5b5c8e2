// The processing host object's attachment to the host's services: the deferred start
// on a host timer, the state-file watch and the host-value listener.
#include <utility>

#include "host/cloud_processing.h"
#include "host/host_services.h"
#include "log/thread_log_context.h"
#include "storage/preset_provider.h"

namespace {

// The unit is the host's; the plug-in's timers all use this period.
constexpr int kTimerPeriod = 10;

}  // namespace

bool CCloudProcessing::AttachHost(const std::shared_ptr<CHostServices>& services) {
  // A second attach would leave the first listener registered with the store.
  DetachHost();
  host_services_ = services;

  deferred_start_timer_ = services->CreateTimer([this] { RunDeferredStart(); }, true);
  if (deferred_start_timer_) deferred_start_timer_->Start(kTimerPeriod);

  // Only the directory provider has a base path: memory and the host's preset manager
  // are not watched.
  const std::shared_ptr<CPreset_Provider> provider = state_storage_.Provider();
  if (provider && !file_mode_) {
    const std::filesystem::path base = provider->BasePath();
    if (!base.empty()) {
      state_file_watch_ = services->CreateFileNotifier(
          base, true,
          [this](int kind, const std::filesystem::path& path) { OnStorageFileEvent(kind, path); });
    }
  }

  // Changes of the state file handed over to a host event thread use these events.
  SetManualEventFactory([services](std::function<void()> work) {
    return services->CreateManualEvent(std::move(work));
  });

  metadata_event_ = services->CreateManualEvent([this] {
    ThreadLogContextScope context(instance_name_.c_str());
    if (CProcessStage* stage = GetStage()) stage->OnMetadataChanged(metadata_);
  });
  // A host that gave no event hears of no host value; the values are still stored.
  if (!metadata_event_) return true;
  metadata_.AddListener(metadata_event_);
  // Values the host set before the attach reach the stage too.
  if (!metadata_.UnreadNames().empty()) metadata_event_->Set();
  return true;
}

void CCloudProcessing::DetachHost() {
  SetManualEventFactory({});
  if (metadata_event_) metadata_.RemoveListener(metadata_event_);
  // Each adapter deletes its host object as it goes; the host calls it no more after
  // that. The services go last: the adapters were made from them.
  metadata_event_.reset();
  deferred_start_timer_.reset();
  state_file_watch_.reset();
  host_services_.reset();
}
