// CFileNotifier: a watch on a directory whose changes arrive on a thread of the host.
//
// CHostFileNotifier (host/host_file_notifier.h) is the adapter over the host's entries;
// its owner decides how long it watches.
#pragma once

#include <filesystem>
#include <functional>

// Called with the host's change kind (passed on unchanged) and the changed file's path
// relative to the watched directory.
using FileChangeCallback = std::function<void(int kind, const std::filesystem::path& path)>;

class CFileNotifier {
 public:
  // [control-thread] `callback` may be empty.
  CFileNotifier(std::filesystem::path directory, bool recursive, FileChangeCallback callback);
  CFileNotifier(const CFileNotifier&) = delete;
  CFileNotifier& operator=(const CFileNotifier&) = delete;
  virtual ~CFileNotifier();

  // [notify-thread] Calls the callback when one is set, else does nothing.
  virtual void Notify(int kind, const std::filesystem::path& path);

  // [any-thread] What the notifier was asked to watch.
  const std::filesystem::path& Directory() const { return directory_; }
  bool Recursive() const { return recursive_; }

 protected:
  std::filesystem::path directory_;
  bool recursive_;
  FileChangeCallback callback_;
};
