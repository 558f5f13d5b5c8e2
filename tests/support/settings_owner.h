// SettingsOwner: the settings of one instance, for a state storage driven without the
// host object.
//
//   SettingsOwner owner;
//   CStateStorage storage(&owner, false);
//   owner.SetRtp(true);                 // a change for the next save to write
#pragma once

#include <mutex>

#include "settings/settings.h"
#include "storage/state_owner.h"

class SettingsOwner final : public IStateOwner {
 public:
  std::mutex& SettingsMutex() override { return mutex_; }
  CSettings& StoredSettings() override { return settings_; }
  void ApplySettingsNow() override {}
  void ApplySettings() override {}
  void SetRtp(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.quality.rtp = on;
  }

 private:
  std::mutex mutex_;
  CSettings settings_;
};
