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

// [any-thread] Renames `from` to `to`, replacing a file at `to` in one step. On Windows
// the move is written through to the disk before the call returns.
int RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// [any-thread] Gives the file at `existing` the second name `link` (a hard link); fails
// (EEXIST) when anything is at `link`, and where the file system has no hard links.
int LinkFile(const std::filesystem::path& existing, const std::filesystem::path& link);

// [any-thread] Puts the directory's entries (names made by a rename, a link or a new
// file) on the disk, so that they survive a power loss. POSIX syncs the directory
// itself; on Windows there is nothing left to do: the file system logs its name changes
// in order, and RenameReplacing writes its move, and with it every earlier one, through.
int SyncDirectory(const std::filesystem::path& directory);

// [any-thread] The text of an error code, as the C runtime words it.
std::string ErrorCodeText(int code);

}  // namespace platform
