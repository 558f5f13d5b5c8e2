// CStateStorage: the state file of one processing host object.
//
// It knows the file's name, holds the storage provider, loads the file and applies
// its settings when the host asks, writes the settings back only when they changed and
// the storage is writable, and takes over changes that someone else makes to the file
// on the storage while the instance runs.
//
// The promise: no sequence of faults loses or silently replaces a good state file.
// - A file that exists but cannot be read (a parse error, a refused open, a missing
//   "settings"), found by a load or by a change event, is kept untouched while the
//   settings equal those last read from or written to the state file (when none was
//   yet, those in force when the load found it damaged): the file stands for them.
//   Any other settings, a change not saved yet included, are written by the next save,
//   which first keeps the damaged file under a set-aside name (name + ".unreadable",
//   ".unreadable.1", ...; storage/set_aside.h), by a link or a copy, once however many
//   saves fail, so the state file exists at every instant and no earlier set-aside is
//   replaced.
// - The saved document becomes the state document only after a successful write, so a
//   failed or refused write is tried again at the next save.
// - A file-system event whose file holds exactly what the storage last read or wrote
//   changes nothing (it is the storage's own write, or no change at all), so an event
//   for the storage's own save never reverts a newer change of the settings.
//
// Threads and locks: LoadState and SaveSettingsState run on host control threads,
// SynchronizeStateLoad and OnStorageFileEvent on the thread that delivers file events.
// The storage mutex serialises all of them and every use of the provider; it is taken
// before the owner's settings mutex, never after it.
#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "settings/json_types.h"
#include "storage/preset_provider.h"
#include "storage/stale_temporaries.h"
#include "storage/state_owner.h"

// The outcome of a synchronisation with the file on the storage.
struct StateSyncResult {
  bool failed = false;   // the file was unreadable, held no "settings" or they failed to read
  bool changed = false;  // settings different from the current ones were taken over
};

class CStateStorage {
 public:
  // Options of the JSON binding for the state file.
  static constexpr std::uint32_t kWriteOptions = 22;
  static constexpr std::uint32_t kTextOptions = 6;
  static constexpr std::uint32_t kReadOptions = 790;

  // [control-thread] `owner` (not owned) holds the settings; `debug` switches the
  // "(DEBUG_PRESETLOAD)" lines on. Starts with a memory provider and the default state
  // file name.
  CStateStorage(IStateOwner* owner, bool debug);
  CStateStorage(const CStateStorage&) = delete;
  CStateStorage& operator=(const CStateStorage&) = delete;

  // [control-thread] The state file name: only its last component is kept (WARN when
  // there was more: "/" and "\" separate components and "C:" is a root, on every
  // platform), ".json" appended unless it ends so. A name that leaves no file ("dir/",
  // ".."), is no plain file name or is a directory is refused (ERROR, the name stays as
  // it was); VERB4 "Using <name> to store preset state".
  void SetStateFileName(const std::string& name);
  // [control-thread] The same for the on-air name with ".onair". Nothing reads it.
  void SetOnairFileName(const std::string& name);
  // [control-thread] "STATE_RO": refuse every write.
  void SetReadOnly(bool read_only);
  // [any-thread] Replaces the provider; the state document stays. The next save cleans
  // up (storage/stale_temporaries.h) on the new one.
  void SetProvider(std::shared_ptr<CPreset_Provider> provider);
  // [any-thread] The current provider.
  std::shared_ptr<CPreset_Provider> Provider();

  // [control-thread] Loads the file and applies its settings: true when they were taken
  // over, or when no provider is ready (the current settings are applied). False when
  // the file is missing (the current settings are written as the new state) or
  // unreadable (it is kept; nothing is applied).
  bool LoadState();
  // [control-thread] Writes the settings when they changed: true when nothing was to be
  // written, the storage is read-only, or the write succeeded; false when it failed.
  bool SaveSettingsState();
  // [file-event thread] Reads the file after a change on the storage and takes its
  // settings over into the owner's record when they differ. The caller applies them.
  StateSyncResult SynchronizeStateLoad();
  // [file-event thread] One event of the state directory's watch; `path` is relative
  // to the watched directory. Kinds 3 and 4 mean the file is gone.
  void OnStorageFileEvent(int kind, const std::filesystem::path& path);
  // [any-thread] {"settings": ...} pretty-printed (options 6).
  std::string GetSettingsJSONText();

  // [any-thread] Fixed after construction.
  const std::filesystem::path& StatePath() const { return state_path_; }
  const std::filesystem::path& OnairPath() const { return onair_path_; }
  bool IsReadOnlyFlag() const { return read_only_; }
  bool IsDebug() const { return debug_; }

 private:
  JsonDocument BuildSettingsDocument(std::uint32_t options);
  // [owner's settings lock held] Notes that the file holds `settings`.
  void NoteFileSettings(const CSettings& settings);
  bool SaveLocked(CPreset_Provider& provider);
  bool InitializeDefaultLocked(CPreset_Provider& provider);
  void KeepUnreadable();
  StateSyncResult SynchronizeLocked(CPreset_Provider& provider);
  void Debug(const char* text);

  IStateOwner* const owner_;
  std::mutex mutex_;
  JsonDocument state_;
  std::shared_ptr<CPreset_Provider> provider_;
  std::filesystem::path state_path_;
  std::filesystem::path onair_path_;
  bool read_only_ = false;
  const bool debug_;
  // The "settings" document of what the state file holds as far as the storage knows:
  // the settings last read from it or written to it; null until one was, and then,
  // when a load finds the file damaged, those in force at that load.
  JsonDocument file_settings_;
  // The state file on the storage is damaged: it is kept while the settings equal
  // file_settings_.
  bool keep_unreadable_ = false;
  // The last document a read-only storage refused: it is announced once.
  JsonDocument refused_;
  // When a save next removes what killed writers left: at the first save on a provider,
  // then at most once an hour.
  CCleanupSchedule cleanup_;
};

// [any-thread] The current time as broken-down UTC calendar time.
std::tm CurrentUtcTime();
