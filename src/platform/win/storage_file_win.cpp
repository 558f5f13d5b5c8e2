#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>

#include "platform/storage_file.h"

namespace platform {
namespace {

int ErrnoFromSystemError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOTSUP;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_TOO_MANY_LINKS:
      return EMLINK;
    default:
      return EIO;
  }
}

}  // namespace

int CreateFileExclusive(const std::filesystem::path& path, int& fd) {
  // _O_EXCL fails on anything at the name, a reparse point included.
  fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
              _S_IREAD | _S_IWRITE);
  return fd < 0 ? errno : 0;
}

int WriteAllBytes(int fd, const char* data, std::size_t count) {
  while (count > 0) {
    const unsigned chunk = count > 0x10000000u ? 0x10000000u : static_cast<unsigned>(count);
    const int written = _write(fd, data, chunk);
    if (written < 0) return errno;
    if (written == 0) return EIO;
    data += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

int SyncFileToDisk(int fd) { return _commit(fd) == 0 ? 0 : errno; }

int CloseFileChecked(int fd) { return _close(fd) == 0 ? 0 : errno; }

int RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  return ErrnoFromSystemError(GetLastError());
}

int LinkFile(const std::filesystem::path& existing, const std::filesystem::path& link) {
  if (CreateHardLinkW(link.c_str(), existing.c_str(), nullptr)) return 0;
  return ErrnoFromSystemError(GetLastError());
}

int SyncDirectory(const std::filesystem::path&) { return 0; }

std::string ErrorCodeText(int code) {
  char buffer[256];
  if (strerror_s(buffer, sizeof buffer, code) != 0) return "Unknown error";
  return buffer;
}

}  // namespace platform
