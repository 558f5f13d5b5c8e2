// FaultyStorageFiles: the real file system, except for one step that a test makes fail,
// or the point at which a test kills the process.
//
//   FaultyStorageFiles files;
//   files.fail = FaultyStorageFiles::Step::Sync;    // the next fsync fails with EIO
//   CPreset_Provider_Directory provider(files);
//
// Write failures pick the n-th write call (`fail_write`, 1 = the first); a read can be
// refused with an errno (`read_error`), and so can making a symbolic link
// (`symlink_error`). With `fail_at` set, the failing step fails only where it acts on
// that path. Counters say how often each step ran, and `trace` names every step in
// order ("open", "write", "sync", "close", "rename", "link", "sync-dir", "read" (either
// kind), "identify", "readlink", "symlink").
//
// A look at a name (Look, which an existence check makes) changes nothing: it is no
// step of the trace and no kill falls on it, but `fail = Step::Look` makes it fail.
//
// A kill: with `kill_at` = n, the n-th step (counting every step from 1) and every
// later one throw Killed before they touch anything, so the files stay as a process
// killed at that point leaves them (a descriptor is still closed, as the system would).
//
// Another writer: `before_step` runs before each step acts, with the step's name and
// the path it makes ("open", "link", "rename": the new name; "read", "sync-dir": the
// one it uses; empty for steps on a descriptor), so a test can put a file in its way.
//
// A link the file system follows without saying so (wine shows a POSIX symbolic link as
// the file it points at): `seen_as[path] = target` makes reads and identifications of
// `path` reach `target`.
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storage/storage_files.h"

class FaultyStorageFiles : public IStorageFiles {
 public:
  enum class Step { None, Open, Write, Sync, Close, Rename, Link, SyncDirectory, Look };
  struct Killed {};

  int CreateExclusive(const std::filesystem::path& path, int& fd) override;
  int Write(int fd, const char* data, std::size_t count) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int Link(const std::filesystem::path& existing, const std::filesystem::path& link) override;
  int SyncDirectory(const std::filesystem::path& directory) override;
  std::unique_ptr<std::istream> OpenRead(const std::filesystem::path& path, int& error) override;
  std::unique_ptr<std::istream> OpenReadThroughLink(const std::filesystem::path& path,
                                                    int& error) override;
  int Look(const std::filesystem::path& path, platform::NameKind& kind) override;
  int Identify(const std::filesystem::path& path, platform::FileIdentity& identity) override;
  int ReadLink(const std::filesystem::path& path, std::filesystem::path& target) override;
  int MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) override;

  Step fail = Step::None;
  int fail_write = 1;    // with Step::Write: which write call fails
  int error = EIO;       // the code a failing step gives
  std::filesystem::path fail_at;  // nonempty: the step fails only where it acts on this path
  int read_error = 0;    // nonzero: every OpenRead fails with it
  int symlink_error = 0; // nonzero: every MakeLink fails with it
  int kill_at = 0;       // nonzero: the step of that number kills the process
  bool killed = false;   // a step has thrown Killed
  std::function<void(const std::string& step, const std::filesystem::path& path)> before_step;
  std::map<std::filesystem::path, std::filesystem::path> seen_as;
  int writes = 0;
  int syncs = 0;
  std::vector<std::string> trace;

 private:
  // Records the step; throws Killed at and after the kill.
  void Enter(const char* step, const std::filesystem::path& path = {});
  // Whether the step fails where it acts on `path`.
  bool Fails(Step step, const std::filesystem::path& path = {}) const;
  // What the file system reaches at `path`.
  const std::filesystem::path& Reached(const std::filesystem::path& path) const;
};
