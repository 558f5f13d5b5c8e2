// Files of the state storage: the steps of a safe replacement, each with its own
// result, so a caller can tell which step failed and never move a half-written file
// over a good one.
//
// Every function returns 0 on success or an error code in the C runtime's errno
// numbering (the POSIX values; Windows system errors are mapped onto them).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

// [any-thread] Creates `path` for writing and fails (EEXIST) when anything is there
// already, a symbolic link included, so a link planted at the name is never followed.
// Bytes are written as given (no line-end translation), so a state file is the same
// on both platforms. `fd` receives the descriptor.
int CreateFileExclusive(const std::filesystem::path& path, int& fd);

// [any-thread] Writes all `count` bytes, repeating short writes.
int WriteAllBytes(int fd, const char* data, std::size_t count);

// [any-thread] Has the operating system put the file's data on the disk.
int SyncFileToDisk(int fd);

// [any-thread] Closes the descriptor; the descriptor is gone even when this fails.
int CloseFileChecked(int fd);

// [any-thread] Renames `from` to `to`, replacing a file at `to` in one step.
int RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// [any-thread] The text of an error code, as the C runtime words it.
std::string ErrorCodeText(int code);

}  // namespace platform
