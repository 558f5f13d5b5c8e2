/*
 * Carries file operations on bare names over to the host's preset manager. Each named operation
 * first checks the name, then builds the host's path from the base directory and passes it on with
 * the user pointer. Reads copy the host's text into a stream of their own. Writes gather in memory
 * and reach the host as one call when the stream finishes, so a half-written text is not seen
 * there.
 */
#include "storage/preset_provider_custom.h"

#include "log/log.h"
#include "storage/storage_name.h"

CPreset_WriteStream::CPreset_WriteStream(std::function<void(const std::string&)> commit)
    : CPreset_OutputStream(nullptr), buffer_(std::ios_base::out), commit_(std::move(commit)) {
  // The base starts with a null buffer because buffer_ is not constructed yet at that point;
  // setting it here also clears the bad state that a null buffer leaves, without which every write
  // would fail.
  rdbuf(&buffer_);
}

// Must run here: in the base destructor the DoFinish override, buffer_ and commit_ would already
// be gone.
CPreset_WriteStream::~CPreset_WriteStream() { FinishQuietly(); }

int CPreset_WriteStream::DoFinish() {
  // The commit function returns no result, so the 0 below means handed over; only an exception
  // from it tells otherwise.
  commit_(buffer_.str());
  return 0;
}

CPreset_Provider_Custom::CPreset_Provider_Custom(
    const char* base_directory, PresetManagerRead read, PresetManagerFreeText free_text,
    PresetManagerWrite write, PresetManagerExists exists, PresetManagerList list,
    PresetManagerFreeList free_list, PresetManagerRemove remove, PresetManagerRename rename,
    int forced_read_only, void* user)
    : read_(read),
      free_text_(free_text),
      write_(write),
      exists_(exists),
      list_(list),
      free_list_(free_list),
      remove_(remove),
      rename_(rename),
      forced_read_only_(forced_read_only != 0),
      user_(user),
      base_directory_(base_directory) {}

CPreset_Provider_Custom::~CPreset_Provider_Custom() {
  LOGM(LL_WARN, "deleting CPreset_Provider_Custom");
}

bool CPreset_Provider_Custom::IsReadOnly() { return forced_read_only_ || SharedReadOnly(); }

bool CPreset_Provider_Custom::IsReady() { return true; }

bool CPreset_Provider_Custom::Exists(const std::filesystem::path& name) {
  if (!CheckName(name, "Exists")) return false;
  return exists_(HostPath(name).c_str(), user_) == 0;
}

bool CPreset_Provider_Custom::Remove(const std::filesystem::path& name) {
  if (!CheckName(name, "Remove")) return false;
  return remove_(HostPath(name).c_str(), user_) == 0;
}

bool CPreset_Provider_Custom::Rename(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  if (!CheckName(from, "Rename") || !CheckName(to, "Rename")) return false;
  return rename_(HostPath(from).c_str(), HostPath(to).c_str(), user_) == 0;
}

std::unique_ptr<std::istream> CPreset_Provider_Custom::OpenRead(const std::filesystem::path& name) {
  if (!CheckName(name, "OpenRead")) return nullptr;
  const char* text = read_(HostPath(name).c_str(), user_);
  if (text == nullptr) return nullptr;
  // The copy comes before the release below, since the host's text may not be touched after that.
  auto stream = std::make_unique<std::istringstream>(std::string(text));
  if (free_text_) free_text_(text, user_);
  return stream;
}

std::unique_ptr<CPreset_OutputStream> CPreset_Provider_Custom::OpenWrite(
    const std::filesystem::path& name) {
  if (!CheckName(name, "OpenWrite")) return nullptr;
  // The lambda keeps a copy of the name but only a bare pointer to the provider, and uses it at
  // finish time.
  return std::make_unique<CPreset_WriteStream>([this, name](const std::string& text) {
    write_(HostPath(name).c_str(), text.c_str(), user_);
  });
}

std::vector<std::filesystem::path> CPreset_Provider_Custom::List() {
  const PluginWChar* const* entries = list_(user_);
  std::vector<std::filesystem::path> paths;
  if (entries == nullptr) return paths;  // outside the contract: an empty list
  try {
    for (const PluginWChar* const* entry = entries; *entry != nullptr; ++entry) {
      const std::u16string text(reinterpret_cast<const char16_t*>(*entry));
      std::filesystem::path name;
      try {
        name = std::filesystem::path(text);
      } catch (const std::exception&) {
        continue;  // not valid UTF-16: no name of ours
      }
      // Entries carry the base directory: "a.json" under "presets" gives "presets/a.json", which
      // the name check of the other operations refuses, so pass them its filename.
      if (IsPlainFileName(name)) paths.push_back(FullPath(name));
    }
  } catch (...) {
    // FullPath or an allocation can throw midway; the host's list is still given back once.
    free_list_(entries, user_);
    throw;
  }
  free_list_(entries, user_);
  return paths;
}

std::filesystem::path CPreset_Provider_Custom::BasePath() { return {}; }

std::filesystem::path CPreset_Provider_Custom::FullPath(const std::filesystem::path& name) const {
  return Utf8ToPath(base_directory_) / name;
}

PresetPathText CPreset_Provider_Custom::HostPath(const std::filesystem::path& name) const {
  const std::u16string text = FullPath(name).u16string();
  return PresetPathText(text.begin(), text.end());
}
