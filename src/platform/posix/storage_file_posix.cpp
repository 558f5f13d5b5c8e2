#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/storage_file.h"

namespace platform {

int CreateFileExclusive(const std::filesystem::path& path, int& fd) {
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd < 0 ? errno : 0;
}

int OpenRegularFile(const std::filesystem::path& path, int& fd) {
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
  fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status;
  int error = 0;
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    error = ENXIO;
  } else {
    // Reads of a regular file wait for the disk as they always do.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    ::close(fd);
    fd = -1;
  }
  return error;
}

int ReadBytes(int fd, char* data, std::size_t count, std::size_t& got) {
  got = 0;
  ssize_t read;
  do {
    read = ::read(fd, data, count);
  } while (read < 0 && errno == EINTR);
  if (read < 0) return errno;
  got = static_cast<std::size_t>(read);
  return 0;
}

int IdentifyFile(const std::filesystem::path& path, FileIdentity& identity) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return errno;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.file = static_cast<std::uint64_t>(status.st_ino);
  identity.links = static_cast<std::uint64_t>(status.st_nlink);
  return 0;
}

int WriteAllBytes(int fd, const char* data, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    data += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

int SyncFileToDisk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int CloseFileChecked(int fd) {
  // Linux releases the descriptor even when close reports an error: never retry.
  return ::close(fd) == 0 ? 0 : errno;
}

int RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int LinkFile(const std::filesystem::path& existing, const std::filesystem::path& link) {
  return ::link(existing.c_str(), link.c_str()) == 0 ? 0 : errno;
}

int SyncDirectory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  ::close(fd);
  return error;
}

std::string ErrorCodeText(int code) {
  char buffer[256];
  // The GNU form returns the text, which may or may not live in the buffer.
  return ::strerror_r(code, buffer, sizeof buffer);
}

}  // namespace platform
