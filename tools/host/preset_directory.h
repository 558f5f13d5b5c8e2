// The host's preset manager over one directory: the eight storage functions that
// SetPresetManager lends to the plug-in. The plug-in hands in paths built from the
// base directory and an entry name; only plain names directly inside the directory are
// served, so a path that leads elsewhere ("..", a subfolder, another folder) fails as
// an unreadable or unwritable entry. Only regular files are read, at the name or where a
// symbolic link there leads, and a FIFO is not waited on; a write puts a new regular file
// at the name, never writing through what was there, and a write that fails part way
// leaves no entry at the name: the plug-in judges a write by the entry being there. A
// rename moves what is at the name itself (a link stays a link).
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "plugqrnl/plugqrnl_abi.h"

class PresetDirectory {
 public:
  // How a file's bytes are written: all `count` bytes to `fd`, 0 or an errno code (the
  // system's own unless a test hands in one that fails part way).
  using WriteBytes = int (*)(int fd, const char* data, std::size_t count);

  // `directory`: an existing directory (UTF-8).
  explicit PresetDirectory(const std::string& directory, WriteBytes write_bytes = nullptr);

  // The base directory text to give SetPresetManager (absolute, UTF-8).
  const std::string& Base() const { return base_text_; }

  // The entry a plug-in path names, or nothing when it is not a plain name directly in
  // the directory. [any-thread]
  std::optional<std::filesystem::path> Resolve(const PluginWChar* path) const;

  // The eight functions, in SetPresetManager's order; `user` is the PresetDirectory.
  static const char* Read(const PluginWChar* path, void* user);
  static void FreeText(const char* text, void* user);
  static int Write(const PluginWChar* path, const char* text, void* user);
  static int Exists(const PluginWChar* path, void* user);
  static const PluginWChar* const* List(void* user);
  static void FreeList(const PluginWChar* const* list, void* user);
  static int Remove(const PluginWChar* path, void* user);
  static int Rename(const PluginWChar* from, const PluginWChar* to, void* user);

 private:
  std::filesystem::path base_;
  std::string base_text_;
  WriteBytes write_bytes_;
  mutable std::mutex mutex_;  // instances sharing the manager may call at once
};

// [any-thread] A path from UTF-8 text, on both platforms.
std::filesystem::path PathFromUtf8(const std::string& text);
// [any-thread] A path's UTF-8 text.
std::string Utf8FromPath(const std::filesystem::path& path);
