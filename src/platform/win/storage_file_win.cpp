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
    case ERROR_CANT_RESOLVE_FILENAME:  // a loop of links, or too many of them
      return ELOOP;
    default:
      return EIO;
  }
}

// Opens what is at `path` for `access`, a directory too (so that it can be told apart
// from a regular file after the open). With FILE_FLAG_OPEN_REPARSE_POINT a reparse point
// (a symbolic link, a junction) is opened as itself; without it a link is followed to
// what it leads to.
HANDLE OpenName(const std::filesystem::path& path, DWORD access, DWORD link_flag) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, link_flag | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HANDLE OpenItself(const std::filesystem::path& path, DWORD access) {
  return OpenName(path, access, FILE_FLAG_OPEN_REPARSE_POINT);
}

// 0 for a regular file; else the code OpenRegularFile gives for what was opened.
int RegularFileCheck(HANDLE handle) {
  // A device name ("nul.json" is the null device) opens a character device.
  if (GetFileType(handle) != FILE_TYPE_DISK) return ENXIO;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return ErrnoFromSystemError(GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ELOOP;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
  return 0;
}

// Keeps the handle as a descriptor only when a regular file was opened.
int KeepRegular(HANDLE handle, int& fd) {
  if (handle == INVALID_HANDLE_VALUE) return ErrnoFromSystemError(GetLastError());
  if (const int error = RegularFileCheck(handle); error != 0) {
    CloseHandle(handle);
    return error;
  }
  fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return EMFILE;
  }
  return 0;
}

}  // namespace

int OpenRegularFile(const std::filesystem::path& path, int& fd) {
  fd = -1;
  return KeepRegular(OpenItself(path, GENERIC_READ), fd);
}

int OpenRegularFileThroughLink(const std::filesystem::path& path, int& fd) {
  fd = -1;
  // What the links lead to is checked as any file is: a reparse point of another kind
  // at the end stays refused.
  return KeepRegular(OpenName(path, GENERIC_READ, 0), fd);
}

int LookAtName(const std::filesystem::path& path, NameKind& kind) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ErrnoFromSystemError(GetLastError());
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) kind = NameKind::kLink;
  else if (attributes & FILE_ATTRIBUTE_DIRECTORY) kind = NameKind::kDirectory;
  else kind = NameKind::kFile;
  return 0;
}

int ReadBytes(int fd, char* data, std::size_t count, std::size_t& got) {
  got = 0;
  const unsigned chunk = count > 0x10000000u ? 0x10000000u : static_cast<unsigned>(count);
  const int read = _read(fd, data, chunk);
  if (read < 0) return errno;
  got = static_cast<std::size_t>(read);
  return 0;
}

int IdentifyFile(const std::filesystem::path& path, FileIdentity& identity) {
  // No access right asked: only the attributes are read, which another program's open
  // without sharing does not keep off.
  const HANDLE handle = OpenItself(path, 0);
  if (handle == INVALID_HANDLE_VALUE) return ErrnoFromSystemError(GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  const DWORD error = known ? 0 : GetLastError();
  CloseHandle(handle);
  if (!known) return ErrnoFromSystemError(error);
  identity.device = info.dwVolumeSerialNumber;
  identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.links = info.nNumberOfLinks;
  return 0;
}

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

// Windows reads and makes no symbolic link here: a new one needs a privilege (or the
// developer mode) that a host's user seldom has, and LinkFile reaches the file a link
// leads to. A link that leads nowhere is then replaced without being kept.
int ReadSymbolicLink(const std::filesystem::path&, std::filesystem::path&) { return ENOTSUP; }

int MakeSymbolicLink(const std::filesystem::path&, const std::filesystem::path&) { return ENOTSUP; }

int SyncDirectory(const std::filesystem::path&) { return 0; }

std::string ErrorCodeText(int code) {
  char buffer[256];
  if (strerror_s(buffer, sizeof buffer, code) != 0) return "Unknown error";
  return buffer;
}

}  // namespace platform
