// The file operations the log file sinks use, behind one seam so that tests can make
// single operations fail (a rename refused, a file of several GiB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

class CLogFileSystem {
 public:
  virtual ~CLogFileSystem() = default;

  // [any-thread] The real file system of the platform layer.
  static CLogFileSystem& Real();

  // See platform/file_io.h for each operation.
  virtual int OpenForAppend(const std::filesystem::path& path);
  virtual std::int64_t SeekToEnd(int fd);
  virtual std::int64_t Write(int fd, const void* data, std::size_t count);
  virtual void Close(int fd);
  virtual bool Remove(const std::filesystem::path& path);
  virtual bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual bool Exists(const std::filesystem::path& path);
};
