// FaultyStorageFiles: the real file system, except for one step that a test makes fail.
//
//   FaultyStorageFiles files;
//   files.fail = FaultyStorageFiles::Step::Sync;    // the next fsync fails with EIO
//   CPreset_Provider_Directory provider(files);
//
// Write failures pick the n-th write call (`fail_write`, 1 = the first); a read can be
// refused with an errno (`read_error`). Counters say how often each step ran.
#pragma once

#include <cerrno>

#include "storage/storage_files.h"

class FaultyStorageFiles : public IStorageFiles {
 public:
  enum class Step { None, Open, Write, Sync, Close, Rename };

  int CreateExclusive(const std::filesystem::path& path, int& fd) override;
  int Write(int fd, const char* data, std::size_t count) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::unique_ptr<std::istream> OpenRead(const std::filesystem::path& path, int& error) override;

  Step fail = Step::None;
  int fail_write = 1;    // with Step::Write: which write call fails
  int error = EIO;       // the code a failing step gives
  int read_error = 0;    // nonzero: every OpenRead fails with it
  int writes = 0;
  int syncs = 0;
};
