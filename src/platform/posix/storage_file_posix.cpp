#include <errno.h>
#include <fcntl.h>
#include <limits.h>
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

namespace {

// Opens for reading without waiting (opening a FIFO for reading would wait for a
// writer) and keeps the descriptor only when a regular file came.
int OpenRegular(const std::filesystem::path& path, int link_flag, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | link_flag | O_NONBLOCK | O_CLOEXEC);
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

}  // namespace

int OpenRegularFile(const std::filesystem::path& path, int& fd) {
  return OpenRegular(path, O_NOFOLLOW, fd);
}

int OpenRegularFileThroughLink(const std::filesystem::path& path, int& fd) {
  return OpenRegular(path, 0, fd);
}

int LookAtName(const std::filesystem::path& path, NameKind& kind) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return errno;
  if (S_ISREG(status.st_mode)) kind = NameKind::kFile;
  else if (S_ISLNK(status.st_mode)) kind = NameKind::kLink;
  else if (S_ISDIR(status.st_mode)) kind = NameKind::kDirectory;
  else kind = NameKind::kOther;
  return 0;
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
  // No AT_SYMLINK_FOLLOW: a symbolic link gets the second name itself, never the file it
  // leads to, which is not the folder's to name.
  return ::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, link.c_str(), 0) == 0 ? 0 : errno;
}

int ReadSymbolicLink(const std::filesystem::path& path, std::filesystem::path& target) {
  // A target is at most PATH_MAX long; a longer answer was cut, and is refused.
  std::string text(PATH_MAX + 1, '\0');
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  if (length < 0) return errno;
  if (static_cast<std::size_t>(length) >= text.size()) return ENAMETOOLONG;
  text.resize(static_cast<std::size_t>(length));
  target = text;
  return 0;
}

int MakeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0 ? 0 : errno;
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
