// IStorageFiles: the file-system steps of the directory storage provider, behind one
// interface so that tests can make any single step fail.
//
// Every step returns 0 or an errno-numbered code. The default implementation is the
// platform layer (platform/storage_file.h) and the standard file streams.
#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <memory>

#include "platform/storage_file.h"

class IStorageFiles {
 public:
  virtual ~IStorageFiles();

  // [any-thread] Creates a new file (nothing may be at the name); `fd` receives it.
  virtual int CreateExclusive(const std::filesystem::path& path, int& fd) = 0;
  // [any-thread] Writes all bytes.
  virtual int Write(int fd, const char* data, std::size_t count) = 0;
  // [any-thread] Puts the file's data on the disk.
  virtual int Sync(int fd) = 0;
  // [any-thread] Closes the descriptor (it is gone even on failure).
  virtual int Close(int fd) = 0;
  // [any-thread] Renames, replacing a file at `to` in one step.
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // [any-thread] Gives the file a second name (a hard link); nothing may be at `link`.
  virtual int Link(const std::filesystem::path& existing, const std::filesystem::path& link) = 0;
  // [any-thread] The target text of the symbolic link at the name (EINVAL: no link).
  virtual int ReadLink(const std::filesystem::path& path, std::filesystem::path& target) = 0;
  // [any-thread] A new symbolic link to `target` at `link`; nothing may be at `link`.
  virtual int MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) = 0;
  // [any-thread] Puts the directory's entries on the disk.
  virtual int SyncDirectory(const std::filesystem::path& directory) = 0;
  // [any-thread] An input stream over the file, or null with `error` set. Only a regular
  // file is opened, never through a link at the name and never waiting (a FIFO): ELOOP
  // for a link, EISDIR for a directory, ENXIO for any other kind of file. A read error
  // sets the stream's bad flag and errno.
  virtual std::unique_ptr<std::istream> OpenRead(const std::filesystem::path& path, int& error) = 0;
  // [any-thread] The same, except that a symbolic link at the name is followed, to a
  // regular file only (ENXIO, EISDIR for what else it leads to, ENOENT when it leads to
  // nothing, ELOOP for a loop of links).
  virtual std::unique_ptr<std::istream> OpenReadThroughLink(const std::filesystem::path& path,
                                                            int& error) = 0;
  // [any-thread] What is at the name itself, a link not followed: 0, ENOENT when nothing
  // is there, or the code of a look that failed and tells nothing.
  virtual int Look(const std::filesystem::path& path, platform::NameKind& kind) = 0;
  // [any-thread] Which file is at the name itself, a link not followed; needs no right
  // to read it.
  virtual int Identify(const std::filesystem::path& path, platform::FileIdentity& identity) = 0;
};

// [any-thread] The real file system. Lives as long as the process.
IStorageFiles& PlatformStorageFiles();
