#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/file_io.h"

namespace platform {

int OpenForAppend(const std::filesystem::path& path) {
  // Linux has no share modes; other writers are not kept off.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

std::int64_t SeekToEnd(int fd) { return ::lseek(fd, 0, SEEK_END); }

std::int64_t WriteBytes(int fd, const void* data, std::size_t count) {
  ssize_t written;
  do {
    written = ::write(fd, data, count);
  } while (written < 0 && errno == EINTR);
  return written;
}

void CloseFile(int fd) { ::close(fd); }

bool RemoveFile(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: link fails when the target exists.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  return ::unlink(from.c_str()) == 0;
}

}  // namespace platform
