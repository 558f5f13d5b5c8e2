// CPreset_Provider_Custom: the state file in the host's preset manager.
//
// Every operation forwards to one of the eight C functions that the host lends through
// SetPresetManager; paths go to the host as UTF-16 (FullPath). The host's functions
// are called on the calling thread. The provider is always ready; it never watches.
#pragma once

#include <functional>
#include <sstream>
#include <string>

#include "plugqrnl/plugqrnl_abi.h"
#include "storage/preset_provider.h"

// A path as the host's preset manager takes it.
using PresetPathText = std::basic_string<PluginWChar>;

class CPreset_Provider_Custom : public CPreset_Provider {
 public:
  // [control-thread] `base_directory` is UTF-8 (copied); all functions but `free_text`
  // must be given; `forced_read_only` nonzero refuses every write; `user` goes back to
  // every host call.
  CPreset_Provider_Custom(const char* base_directory, PresetManagerRead read,
                          PresetManagerFreeText free_text, PresetManagerWrite write,
                          PresetManagerExists exists, PresetManagerList list,
                          PresetManagerFreeList free_list, PresetManagerRemove remove,
                          PresetManagerRename rename, int forced_read_only, void* user);
  // Logs WARN "deleting CPreset_Provider_Custom".
  ~CPreset_Provider_Custom() override;

  // The forced flag, else the shared flag.
  bool IsReadOnly() override;
  bool IsReady() override;
  // The host's exists gives 0.
  bool Exists(const std::filesystem::path& name) override;
  // The host's remove gives 0.
  bool Remove(const std::filesystem::path& name) override;
  // The host's rename gives 0.
  bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  // A copy of the host's text (released through free text when given); null when the
  // host gives none, with no error code.
  std::unique_ptr<std::istream> OpenRead(const std::filesystem::path& name) override;
  // The text goes to the host's write function once, when the stream is finished.
  std::unique_ptr<CPreset_OutputStream> OpenWrite(const std::filesystem::path& name) override;
  // FullPath of every plain name the host lists.
  std::vector<std::filesystem::path> List() override;
  std::filesystem::path BasePath() override;

  // [any-thread] The host's path for a plain name: the base directory joined with the
  // name (the name alone under an empty base directory). Raises
  // std::filesystem::filesystem_error when the base directory is not valid UTF-8.
  std::filesystem::path FullPath(const std::filesystem::path& name) const;

 private:
  PresetPathText HostPath(const std::filesystem::path& name) const;

  PresetManagerRead read_;
  PresetManagerFreeText free_text_;
  PresetManagerWrite write_;
  PresetManagerExists exists_;
  PresetManagerList list_;
  PresetManagerFreeList free_list_;
  PresetManagerRemove remove_;
  PresetManagerRename rename_;
  bool forced_read_only_;
  void* user_;
  std::string base_directory_;
};

// The Custom provider's write stream: collects the text and hands it, whole, to the
// commit function exactly once, when finished (or destroyed unfinished).
class CPreset_WriteStream : public CPreset_OutputStream {
 public:
  explicit CPreset_WriteStream(std::function<void(const std::string&)> commit);
  ~CPreset_WriteStream() override;

 protected:
  int DoFinish() override;

 private:
  std::stringbuf buffer_;
  std::function<void(const std::string&)> commit_;
};
