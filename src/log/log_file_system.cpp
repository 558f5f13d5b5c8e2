/*
 * Passes file operations on to the platform layer, except the existence test, which asks the
 * standard library. The virtual methods let a derived class replace single operations, while
 * Real() hands out one shared object.
 */
#include "log/log_file_system.h"

#include <system_error>

#include "platform/file_io.h"
#include "platform/never_destroyed.h"

CLogFileSystem& CLogFileSystem::Real() {
  static NeverDestroyed<CLogFileSystem> real;
  return real.Get();
}

int CLogFileSystem::OpenForAppend(const std::filesystem::path& path) {
  return platform::OpenForAppend(path);
}
std::int64_t CLogFileSystem::SeekToEnd(int fd) { return platform::SeekToEnd(fd); }
std::int64_t CLogFileSystem::Write(int fd, const void* data, std::size_t count) {
  return platform::WriteBytes(fd, data, count);
}
void CLogFileSystem::Close(int fd) { platform::CloseFile(fd); }
bool CLogFileSystem::Remove(const std::filesystem::path& path) {
  return platform::RemoveFile(path);
}
bool CLogFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  return platform::RenameNoReplace(from, to);
}
bool CLogFileSystem::Exists(const std::filesystem::path& path) {
  // With an error code the query does not throw: a path whose state cannot be read counts as
  // absent.
  std::error_code error;
  return std::filesystem::exists(path, error);
}
