// The C runtime opens the file, by the UTF-16 form of its UTF-8 name (its narrow open
// takes names in the ANSI code page), and says why an open failed in errno; the writes
// go to the system's handle directly, since the runtime's own write holds a lock of the
// descriptor while it waits. Windows opens a named pipe without waiting for anyone.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "tool_platform.h"
#include "win/wide_text.h"

namespace hostplat {

namespace {

HANDLE HandleOf(std::intptr_t fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(fd))); }

// errno for a failed write, as the C runtime would set it.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return EPIPE;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    default: return EIO;
  }
}

// A file on disk whose writes start at its beginning (a file the shell opened to append
// to is at its end).
bool Rewritable(HANDLE handle) {
  LARGE_INTEGER position{};
  return GetFileType(handle) == FILE_TYPE_DISK && SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) &&
         position.QuadPart == 0;
}

bool WriteAll(HANDLE handle, const unsigned char* bytes, std::size_t size, std::size_t& taken) {
  for (taken = 0; taken < size;) {
    DWORD wrote = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - taken, 1u << 30));
    if (!WriteFile(handle, bytes + taken, piece, &wrote, nullptr)) {
      errno = ErrnoOf(GetLastError());
      return false;
    }
    if (wrote == 0) {
      errno = EIO;
      return false;
    }
    taken += wrote;
  }
  return true;
}

// The identity of a file on disk by the information that Windows 8 and later give
// (FileIdInfo; the tools' headers target Windows 7, which lacks it).
struct FileIdentity {
  ULONGLONG volume;
  BYTE id[16];
};
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

bool SameFileOnDisk(HANDLE a, HANDLE b) {
  if (GetFileType(a) != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  if (GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second))
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
  // Under wine a standard handle made from a descriptor the process inherited answers
  // only this, and knows no volume (0): the file's times must agree as well there.
  FileIdentity one{}, other{};
  if (!GetFileInformationByHandleEx(a, kFileIdInfo, &one, sizeof one) ||
      !GetFileInformationByHandleEx(b, kFileIdInfo, &other, sizeof other) ||
      std::memcmp(one.id, other.id, sizeof one.id) != 0)
    return false;
  if (one.volume == other.volume) return true;
  FILE_BASIC_INFO times{}, other_times{};
  return (one.volume == 0 || other.volume == 0) &&
         GetFileInformationByHandleEx(a, FileBasicInfo, &times, sizeof times) &&
         GetFileInformationByHandleEx(b, FileBasicInfo, &other_times, sizeof other_times) &&
         times.CreationTime.QuadPart == other_times.CreationTime.QuadPart &&
         times.ChangeTime.QuadPart == other_times.ChangeTime.QuadPart;
}

// Handles of one object (a duplicate, as "-" gives, or a pipe's end handed on), or of
// one file on disk.
bool SameFile(HANDLE a, HANDLE b) {
  if (a == INVALID_HANDLE_VALUE || b == INVALID_HANDLE_VALUE || !a || !b) return false;
  // Windows 10 and later compare the objects; older systems lack the function.
  using CompareHandles = BOOL(WINAPI*)(HANDLE, HANDLE);
  const HMODULE kernel = GetModuleHandleW(L"kernelbase.dll");
  void* const compare = kernel ? reinterpret_cast<void*>(GetProcAddress(kernel, "CompareObjectHandles")) : nullptr;
  return (compare && reinterpret_cast<CompareHandles>(compare)(a, b)) || SameFileOnDisk(a, b);
}

}  // namespace

OutputFile::Opened OutputFile::OpenNow(const std::string& path) {
  return OpenWaiting(path) ? Opened::kOpen : Opened::kFailed;
}

bool OutputFile::OpenWaiting(const std::string& path) {
  Close();
  is_stdout_ = path == "-";
  fd_ = is_stdout_ ? _dup(1)
                   : _wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
  if (fd_ < 0) return false;
  rewritable_ = Rewritable(HandleOf(fd_));
  return true;
}

std::size_t OutputFile::Write(const void* data, std::size_t size) {
  std::size_t taken = 0;
  WriteAll(HandleOf(fd_), static_cast<const unsigned char*>(data), size, taken);
  return taken;
}

bool OutputFile::WriteAtStart(const void* data, std::size_t size) {
  const HANDLE handle = HandleOf(fd_);
  LARGE_INTEGER position{};
  std::size_t taken = 0;
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) ||
      !SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    errno = ErrnoOf(GetLastError());
    return false;
  }
  const bool written = WriteAll(handle, static_cast<const unsigned char*>(data), size, taken);
  const int cause = errno;
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) {
    errno = ErrnoOf(GetLastError());
    return false;
  }
  errno = cause;
  return written;
}

bool OutputFile::CanRewriteInPlace() const { return fd_ >= 0 && rewritable_; }

bool OutputFile::IsStandardOutput() const {
  return fd_ >= 0 && (is_stdout_ || SameFile(HandleOf(fd_), HandleOf(1)));
}

bool OutputFile::Close() {
  if (fd_ < 0) return true;
  return _close(static_cast<int>(std::exchange(fd_, -1))) == 0;
}

int WriteStandardStream(int descriptor, const char* data, std::size_t size) {
  // Text as the C runtime writes it in text mode: a line ends in "\r\n".
  std::string text;
  text.reserve(size + size / 16);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') text += '\r';
    text += data[i];
  }
  std::size_t taken = 0;
  return WriteAll(HandleOf(descriptor), reinterpret_cast<const unsigned char*>(text.data()),
                  text.size(), taken)
             ? 0
             : errno;
}

void SendStdoutToStderr() {
  if (_dup2(2, 1) != 0) {
    // No standard error: the lines go nowhere rather than into the WAV file.
    const int null = _wopen(L"NUL", _O_WRONLY | _O_BINARY);
    if (null < 0) return;
    _dup2(null, 1);
    _close(null);
  }
  SetStdHandle(STD_OUTPUT_HANDLE, HandleOf(1));
}

}  // namespace hostplat
