/*
 * Thin wrappers over the C runtime's descriptors and the Windows file calls, reporting failure
 * through their return values.
 */
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdio.h>
#include <sys/stat.h>
#include <windows.h>

#include "platform/file_io.h"

namespace platform {

int OpenForAppend(const std::filesystem::path& path) {
  // Existing content is kept and the position starts at zero, so SeekToEnd must come before the
  // first write.
  return _wsopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
                 _S_IREAD | _S_IWRITE);
}

std::int64_t SeekToEnd(int fd) { return _lseeki64(fd, 0, SEEK_END); }

std::int64_t WriteBytes(int fd, const void* data, std::size_t count) {
  // _write returns an int, hence the cap; larger buffers need repeated calls.
  const unsigned chunk = count > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<unsigned>(count);
  return _write(fd, data, chunk);
}

void CloseFile(int fd) { _close(fd); }

bool RemoveFile(const std::filesystem::path& path) { return _wunlink(path.c_str()) == 0; }

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileW(from.c_str(), to.c_str()) != 0;
}

}  // namespace platform
