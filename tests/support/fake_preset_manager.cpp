/*
 * Implements the preset-manager functions over the in-memory `files` map. Each one gets the fake
 * back from `user`, and all but the two free functions log a line in `calls` before a fault flag
 * can change the outcome. Read and List lend pointers into the fake's own storage, so the free
 * functions only count.
 */
#include "support/fake_preset_manager.h"

#include <filesystem>

namespace {

FakePresetManager& Self(void* user) { return *static_cast<FakePresetManager*>(user); }

std::u16string Text16(const PluginWChar* path) {
  return std::u16string(reinterpret_cast<const char16_t*>(path));
}

std::string Utf8(const PluginWChar* path) { return Utf16ToUtf8Text(Text16(path)); }

}  // namespace

std::string Utf16ToUtf8Text(const std::u16string& text) {
  const std::u8string utf8 = std::filesystem::path(text).u8string();
  return std::string(utf8.begin(), utf8.end());
}

// The provider gets `this` as user data, so the fake must outlive every call made through it.
std::shared_ptr<CPreset_Provider_Custom> FakePresetManager::MakeProvider(const char* base_directory,
                                                                         int forced_read_only,
                                                                         bool with_free_text) {
  return std::make_shared<CPreset_Provider_Custom>(
      base_directory, &Read, with_free_text ? &FreeText : nullptr, &Write, &Exists, &List,
      &FreeList, &Remove, &Rename, forced_read_only, this);
}

std::string FakePresetManager::File(const std::u16string& path) const {
  const auto it = files.find(path);
  return it == files.end() ? "<none>" : it->second;
}

std::vector<std::string> FakePresetManager::TemporaryFiles() const {
  std::vector<std::string> names;  // the map keeps its keys sorted
  for (const auto& file : files)
    if (file.first.ends_with(u".tmp")) names.push_back(Utf16ToUtf8Text(file.first));
  return names;
}

const char* FakePresetManager::Read(const PluginWChar* path, void* user) {
  FakePresetManager& self = Self(user);
  self.calls.push_back("read " + Utf8(path));
  const auto it = self.files.find(Text16(path));
  // The call is already logged here, so a refused read still shows in `calls`.
  if (self.refuse_reads || it == self.files.end()) return nullptr;
  // The pointer is into the map's own string: it holds only until that file is written, removed or
  // renamed.
  return it->second.c_str();
}

void FakePresetManager::FreeText(const char*, void* user) { ++Self(user).texts_freed; }

int FakePresetManager::Write(const PluginWChar* path, const char* text, void* user) {
  FakePresetManager& self = Self(user);
  self.calls.push_back("write " + Utf8(path) + " " + text);
  if (!self.drop_writes) self.files[Text16(path)] = text;
  // Answers 0 even when `drop_writes` kept the text out of the map; only a later look at the file
  // shows the loss.
  return 0;
}

int FakePresetManager::Exists(const PluginWChar* path, void* user) {
  FakePresetManager& self = Self(user);
  self.calls.push_back("exists " + Utf8(path));
  // 0 means present and 1 absent. The answer is fixed before the hook runs, so a file the hook
  // adds at a free name is still reported as absent.
  const int answer = self.files.contains(Text16(path)) ? 0 : 1;
  if (self.after_exists) self.after_exists(Text16(path));
  return answer;
}

const PluginWChar* const* FakePresetManager::List(void* user) {
  FakePresetManager& self = Self(user);
  self.calls.push_back("list");
  self.list_array_.clear();
  for (const std::u16string& name : self.listed)
    self.list_array_.push_back(reinterpret_cast<const PluginWChar*>(name.c_str()));
  // The null ends the array, so an empty `listed` gives a lone null. The entries point into
  // `listed`, which must not change while the array is in use.
  self.list_array_.push_back(nullptr);
  return self.list_array_.data();
}

void FakePresetManager::FreeList(const PluginWChar* const*, void* user) { ++Self(user).lists_freed; }

int FakePresetManager::Remove(const PluginWChar* path, void* user) {
  FakePresetManager& self = Self(user);
  self.calls.push_back("remove " + Utf8(path));
  return self.files.erase(Text16(path)) == 1 ? 0 : 1;
}

int FakePresetManager::Rename(const PluginWChar* from, const PluginWChar* to, void* user) {
  FakePresetManager& self = Self(user);
  self.calls.push_back("rename " + Utf8(from) + " " + Utf8(to));
  const auto it = self.files.find(Text16(from));
  if (self.fail_rename || it == self.files.end()) return 1;
  // The text is copied out first because the erase destroys it. Erasing before storing also lets a
  // rename onto the same name keep its file, and an existing target is overwritten.
  std::string text = it->second;
  self.files.erase(it);
  self.files[Text16(to)] = std::move(text);
  return 0;
}
