// IStateOwner: what the state storage needs of the object whose settings it stores.
// The processing host object implements it; the storage knows nothing else of it, so
// it can be read, changed and tested without the host object.
#pragma once

#include <mutex>

#include "settings/settings.h"

class IStateOwner {
 public:
  // [any-thread] The mutex that guards the settings record. The storage takes its own
  // mutex first and this one after it, never the other way round.
  virtual std::mutex& SettingsMutex() = 0;
  // [any-thread] The settings record; read or written only while holding
  // SettingsMutex. Owned by the owner.
  virtual CSettings& StoredSettings() = 0;
  // [control-thread] The record's settings are to be in force from the next chunk on
  // (after a load). Takes the settings mutex itself.
  virtual void ApplySettingsNow() = 0;
  // [control-thread or file-event thread] The record's settings are to reach the
  // audio path when it next takes them (after a change on the storage). Takes the
  // settings mutex itself.
  virtual void ApplySettings() = 0;

 protected:
  ~IStateOwner() = default;
};
