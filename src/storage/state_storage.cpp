#include "storage/state_storage.h"

#include <system_error>

#include "log/log.h"
#include "platform/system_clock.h"
#include "platform/utc_time.h"
#include "settings/json_read.h"
#include "settings/json_text.h"
#include "settings/json_write.h"
#include "storage/json_file.h"
#include "storage/preset_provider_memory.h"
#include "storage/set_aside.h"
#include "storage/storage_name.h"

namespace {

// The texts of one of the two names the storage keeps.
struct NameRules {
  const char* extension;
  const char* has_path;
  const char* no_file_name;
  const char* not_plain;
  const char* is_directory;
  const char* use;
};

constexpr NameRules kStateName{".json", "The state storage path has a path in it, ignored",
                               "The state storage path names no file, reverting to default",
                               "The state storage path is not a plain file name, reverting to default",
                               "The state storage path is a directory, reverting to default",
                               " to store preset state"};
constexpr NameRules kOnairName{".onair", "The onair storage path has a path in it, ignored",
                               "The onair storage path names no file, reverting to default",
                               "The onair storage path is not a plain file name, reverting to default",
                               "The onair storage path is a directory, reverting to default",
                               " to store preset onair"};

// The extension: the file name from its last "." on; none when the only "." leads.
std::string_view Extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return file_name.substr(dot);
}

// Applies the naming rules to `text`; `path` changes only when the name is usable.
// Only the name's last component is kept, so the file always stays inside the storage
// whatever path the host gives.
void ChooseName(const std::string& text, const NameRules& rules, std::filesystem::path& path) {
  std::string file_name = text;
  // Both separators and a drive ("C:") count on every platform, so one name behaves the
  // same wherever the plug-in runs.
  if (const std::size_t cut = file_name.find_last_of("/\\:"); cut != std::string::npos) {
    LOGM(LL_WARN, rules.has_path);
    file_name.erase(0, cut + 1);
  }
  // What is left of "dir/", "C:", "." or "sub/.." names a directory, not a file: the
  // name the host meant cannot be told, so the state keeps its earlier name.
  if (file_name.empty() || file_name == "." || file_name == "..") {
    LOGM(LL_ERROR, rules.no_file_name);
    return;
  }
  if (Extension(file_name) != rules.extension) file_name += rules.extension;
  std::filesystem::path name;
  try {
    name = Utf8ToPath(file_name);
  } catch (const std::filesystem::filesystem_error&) {
    name.clear();
  }
  if (!IsPlainFileName(name)) {
    LOGM(LL_ERROR, rules.not_plain);
    return;
  }
  std::error_code error;
  if (std::filesystem::is_directory(name, error)) {
    LOGM(LL_ERROR, rules.is_directory);
    return;
  }
  path = std::move(name);
  LOGM(LL_VERB4, "Using ", PathToUtf8(path), rules.use);
}

// {"settings": ...} as the state file holds them.
JsonDocument SettingsDocument(const CSettings& settings, std::uint32_t options) {
  JsonDocument document;
  document.SetObject();
  WriteJson(document, options, "settings", settings);
  return document;
}

JsonDocument CopyDocument(const JsonValue& value) {
  JsonDocument copy;
  copy.CopyFrom(value, copy.GetAllocator());
  return copy;
}

}  // namespace

CStateStorage::CStateStorage(IStateOwner* owner, bool debug)
    : owner_(owner),
      provider_(std::make_shared<CPreset_Provider_Memory>()),
      state_path_(DefaultStatePath()),
      debug_(debug) {}

void CStateStorage::SetStateFileName(const std::string& name) {
  ChooseName(name, kStateName, state_path_);
}

void CStateStorage::SetOnairFileName(const std::string& name) {
  ChooseName(name, kOnairName, onair_path_);
}

void CStateStorage::SetReadOnly(bool read_only) { read_only_ = read_only; }

void CStateStorage::SetProvider(std::shared_ptr<CPreset_Provider> provider) {
  std::lock_guard<std::mutex> lock(mutex_);
  provider_ = std::move(provider);
  cleanup_.Reset();
}

std::shared_ptr<CPreset_Provider> CStateStorage::Provider() {
  std::lock_guard<std::mutex> lock(mutex_);
  return provider_;
}

void CStateStorage::Debug(const char* text) {
  if (debug_) LOGM(LL_VERB, "(DEBUG_PRESETLOAD) ", text);
}

JsonDocument CStateStorage::BuildSettingsDocument(std::uint32_t options) {
  std::lock_guard<std::mutex> lock(owner_->SettingsMutex());
  return SettingsDocument(owner_->StoredSettings(), options);
}

void CStateStorage::NoteFileSettings(const CSettings& settings) {
  file_settings_ = SettingsDocument(settings, kWriteOptions);
}

bool CStateStorage::LoadState() {
  std::unique_lock<std::mutex> lock(mutex_);
  Debug("Loading state from storage");
  const std::shared_ptr<CPreset_Provider> provider = provider_;
  if (!provider->IsReady()) {
    LOGM(LL_WARN, "LoadState: no good provider");
    lock.unlock();
    owner_->ApplySettingsNow();
    return true;
  }
  const std::string path = PathToUtf8(state_path_);
  if (!LoadJSONFile(*provider, state_, state_path_)) {
    LOGM(LL_ERROR, "Loading ", path, ": failed to read file (", provider->ErrorText(), ")");
    return InitializeDefaultLocked(*provider);
  }
  if (debug_) LOGM(LL_VERB, "(DEBUG_PRESETLOAD) Loaded state file '", path, "'");
  if (!state_.IsObject() || !state_.HasMember("settings")) {
    LOGM(LL_ERROR, "Loading ", path, ": no settings");
    return InitializeDefaultLocked(*provider);
  }
  const auto settings = state_.FindMember("settings");
  CJsonReport collected;
  {
    std::lock_guard<std::mutex> settings_lock(owner_->SettingsMutex());
    const CJsonReport report = ReadJson(settings->value, owner_->StoredSettings(), kReadOptions);
    LogIgnored("LoadState: settings", report);
    collected.Merge(report);
    NoteFileSettings(owner_->StoredSettings());
  }
  if (!collected.ok) LOGM(LL_ERROR, "LoadState: failed to reload settings:", collected.GetText());
  if (const auto preset = state_.FindMember("preset"); preset != state_.MemberEnd()) {
    CJsonReport check;
    if (!preset->value.IsNull() && !preset->value.IsObject())
      check = CJsonReport::Failure(" JSON is not an object but ", JsonToText(preset->value));
    LogIgnored("LoadState: preset", check);
    collected.Merge(check);
    if (!check.ok)
      LOGM(LL_ERROR, "LoadState: failed to reload preset :", collected.GetText());
    else
      Debug("preset reloaded from state");
  } else {
    Debug("no preset data found in state");
  }
  keep_unreadable_ = false;
  lock.unlock();
  owner_->ApplySettingsNow();
  return true;
}

bool CStateStorage::InitializeDefaultLocked(CPreset_Provider& provider) {
  if (provider.Exists(state_path_)) {
    KeepUnreadable();
    return false;
  }
  LOGM(LL_INFO, "Initializing default state");
  SaveLocked(provider);
  Debug("Initializing default state: done");
  return false;
}

void CStateStorage::KeepUnreadable() {
  // A file that is there but cannot be used may still be the user's only copy of their
  // settings: it stays while it may still hold them, that is while the settings equal
  // those it was last known to hold. A change made since then and not saved yet is
  // not in it, and is written by the next save. When the storage never read nor wrote
  // the file, the settings in force now are all there is to go by.
  keep_unreadable_ = true;
  if (file_settings_.IsNull()) file_settings_ = BuildSettingsDocument(kWriteOptions);
  // The storage no longer holds what was last read or written: settings equal to that
  // are a change against the damaged file.
  state_.SetNull();
  LOGM(LL_WARN, "Loading ", PathToUtf8(state_path_),
       ": the file is kept as it is until the settings change");
}

bool CStateStorage::SaveSettingsState() {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::shared_ptr<CPreset_Provider> provider = provider_;
  return SaveLocked(*provider);
}

bool CStateStorage::SaveLocked(CPreset_Provider& provider) {
  JsonDocument document = BuildSettingsDocument(kWriteOptions);
  if (document == state_) return true;
  if (keep_unreadable_ && document == file_settings_) return true;
  if (provider.IsReadOnly() || read_only_) {
    if (document != refused_) {
      LOGM(LL_VERB3, "Settings changes detected (but state is read-only)");
      refused_ = CopyDocument(document);
    }
    return true;
  }
  LOGM(LL_VERB3, "Settings changes detected: saving");
  std::function<int()> keep_aside;
  if (keep_unreadable_) {
    // Once the new text is complete, and before it replaces the file.
    keep_aside = [this, &provider]() {
      return provider.Exists(state_path_) ? SetAsideUnreadable(provider, state_path_) : 0;
    };
  }
  if (!SaveJSONFile(provider, document, state_path_, keep_aside, &cleanup_)) {
    LOGM(LL_ERROR, "Failed to save settings state", " (", provider.ErrorText(), ")");
    return false;
  }
  file_settings_ = CopyDocument(document);
  state_.Swap(document);
  keep_unreadable_ = false;
  return true;
}

StateSyncResult CStateStorage::SynchronizeStateLoad() {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::shared_ptr<CPreset_Provider> provider = provider_;
  return SynchronizeLocked(*provider);
}

StateSyncResult CStateStorage::SynchronizeLocked(CPreset_Provider& provider) {
  Debug("state file event on storage, checking changes");
  if (!provider.IsReady()) {
    Debug("state file event on storage, but preset provider is *NOT* OK");
    return {};
  }
  const std::string path = PathToUtf8(state_path_);
  JsonDocument document;
  if (!LoadJSONFile(provider, document, state_path_)) {
    LOGM(LL_ERROR, "Loading ", path, ": failed to read file (", provider.ErrorText(), ")");
    if (provider.Exists(state_path_)) KeepUnreadable();
    return {true, false};
  }
  if (document == state_) {
    // What the storage wrote or read last: its own save, or nothing new.
    Debug("state file event on storage, there was no change");
    return {};
  }
  if (!document.IsObject() || !document.HasMember("settings")) {
    LOGM(LL_ERROR, "Loading ", path, ": no settings");
    KeepUnreadable();
    state_.Swap(document);
    return {true, false};
  }
  state_.Swap(document);
  keep_unreadable_ = false;
  const auto settings = state_.FindMember("settings");
  std::lock_guard<std::mutex> settings_lock(owner_->SettingsMutex());
  CSettings copy = owner_->StoredSettings();
  const CJsonReport report = ReadJson(settings->value, copy, kReadOptions);
  LogIgnored("SynchronizeStateLoad: settings", report);
  CJsonReport collected;
  collected.Merge(report);
  if (!collected.ok) {
    LOGM(LL_ERROR, "SynchronizeStateLoad: failed to reload settings:", collected.GetText());
    return {true, false};
  }
  NoteFileSettings(copy);
  if (copy == owner_->StoredSettings()) {
    Debug("state file event on storage, there was no change");
    return {};
  }
  owner_->StoredSettings() = std::move(copy);
  Debug("state file event on storage, updated settings");
  return {false, true};
}

void CStateStorage::OnStorageFileEvent(int kind, const std::filesystem::path& path) {
  if (path.has_parent_path() || path.has_root_path() || !IsPlainFileName(path)) return;
  StateSyncResult result;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<CPreset_Provider> provider = provider_;
    const bool exists = provider->Exists(path);
    if (kind == 3 && exists) return;
    if (path.filename() != state_path_) return;
    if (kind == 3 || kind == 4) {
      LOGM(LL_WARN, "State has been deleted on storage");
      return;
    }
    LOGM(LL_VERB5, "State has been created/updated on storage");
    result = SynchronizeLocked(*provider);
  }
  if (result.changed) {
    LOGM(LL_VERB, "State update from storage change");
    owner_->ApplySettings();
  } else if (result.failed) {
    LOGM(LL_WARN, "State update from storage failed");
  }
}

std::string CStateStorage::GetSettingsJSONText() {
  const JsonDocument document = BuildSettingsDocument(kTextOptions);
  std::string text;
  if (!WriteJsonText(document, text, JsonTextStyle::Pretty)) LOGM(LL_ERROR, "Failed to get JSON buffer");
  return text;
}

std::tm CurrentUtcTime() {
  std::tm out{};
  platform::ToUtcTime(static_cast<std::int64_t>(platform::SystemTimeMicros() / 1'000'000u), out);
  return out;
}
