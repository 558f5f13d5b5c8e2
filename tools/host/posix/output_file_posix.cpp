#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "tool_platform.h"

namespace hostplat {

namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;

bool SameFile(int a, int b) {
  struct stat first {}, second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// A regular file (or a disk) whose writes start at its beginning and land where its
// position is: in append mode they would all go to the end, the header's too.
bool Rewritable(int fd) {
  struct stat info {};
  const int flags = fcntl(fd, F_GETFL);
  return fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) && flags != -1 &&
         (flags & O_APPEND) == 0 && lseek(fd, 0, SEEK_CUR) == 0;
}

// Hands `size` bytes to `fd`, in as many writes as it takes; the number it took, less
// than `size` only after a failure, with errno set.
std::size_t WriteAll(int fd, const unsigned char* bytes, std::size_t size) {
  std::size_t taken = 0;
  while (taken < size) {
    const ssize_t n = write(fd, bytes + taken, size - taken);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      break;
    }
    taken += static_cast<std::size_t>(n);
  }
  return taken;
}

}  // namespace

OutputFile::Opened OutputFile::OpenNow(const std::string& path) {
  Close();
  is_stdout_ = path == "-";
  if (is_stdout_) {
    fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  } else {
    // Without O_NONBLOCK the open of a FIFO waits for a reader; with it, it fails at
    // once (ENXIO) while there is none. Anything else opens as it would anyway.
    fd_ = open(path.c_str(), kCreateFlags | O_NONBLOCK, 0666);
    if (fd_ < 0) return errno == ENXIO ? Opened::kNeedsReader : Opened::kFailed;
    // The writes wait for the reader, as they would on a FIFO opened without it.
    const int flags = fcntl(static_cast<int>(fd_), F_GETFL);
    if (flags == -1 || fcntl(static_cast<int>(fd_), F_SETFL, flags & ~O_NONBLOCK) == -1) {
      const int cause = errno;
      Close();
      errno = cause;
      return Opened::kFailed;
    }
  }
  if (fd_ < 0) return Opened::kFailed;
  rewritable_ = Rewritable(static_cast<int>(fd_));
  return Opened::kOpen;
}

bool OutputFile::OpenWaiting(const std::string& path) {
  if (path == "-") return OpenNow(path) == Opened::kOpen;
  Close();
  is_stdout_ = false;
  fd_ = open(path.c_str(), kCreateFlags, 0666);
  if (fd_ < 0) return false;
  rewritable_ = Rewritable(static_cast<int>(fd_));
  return true;
}

std::size_t OutputFile::Write(const void* data, std::size_t size) {
  return WriteAll(static_cast<int>(fd_), static_cast<const unsigned char*>(data), size);
}

// pwrite leaves the position of the other writes where it is; off_t is 64 bits on every
// system this builds for.
bool OutputFile::WriteAtStart(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = pwrite(static_cast<int>(fd_), bytes + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::CanRewriteInPlace() const { return fd_ >= 0 && rewritable_; }

bool OutputFile::IsStandardOutput() const {
  return fd_ >= 0 && (is_stdout_ || SameFile(static_cast<int>(fd_), STDOUT_FILENO));
}

bool OutputFile::Close() {
  if (fd_ < 0) return true;
  // Linux closes the descriptor even when close reports a failure: never retried.
  const bool closed = close(static_cast<int>(std::exchange(fd_, -1))) == 0;
  return closed || errno == EINTR;
}

int WriteStandardStream(int descriptor, const char* data, std::size_t size) {
  return WriteAll(descriptor, reinterpret_cast<const unsigned char*>(data), size) == size ? 0
                                                                                          : errno;
}

void SendStdoutToStderr() {
  if (dup2(STDERR_FILENO, STDOUT_FILENO) == STDOUT_FILENO) return;
  // No standard error: the lines go nowhere rather than into the WAV file.
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0 && null != STDOUT_FILENO) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
}

}  // namespace hostplat
