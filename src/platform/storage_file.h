// Files of the state storage: the steps of a safe replacement, each with its own
// result, so a caller can tell which step failed and never move a half-written file
// over a good one.
//
// Every function returns 0 on success or an error code in the C runtime's errno
// numbering (the POSIX values; Windows system errors are mapped onto them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// [any-thread] Creates `path` for writing and fails (EEXIST) when anything is there
// already, a symbolic link included, so a link planted at the name is never followed.
// Bytes are written as given (no line-end translation), so a state file is the same
// on both platforms. `fd` receives the descriptor.
int CreateFileExclusive(const std::filesystem::path& path, int& fd);

// [any-thread] Opens `path` for reading, and only when a regular file is there: a link
// at the name is never followed (ELOOP; on Windows any reparse point), a directory
// gives EISDIR, and anything else that is no regular file (a FIFO, a socket, a device)
// ENXIO. The open never waits (a FIFO without a writer would otherwise keep it for
// ever); the type is checked on what was opened, so nothing swapped in between a look
// and the open gets through. `fd` receives the descriptor (bytes as stored, no line-end
// translation), which the caller closes with CloseFileChecked.
int OpenRegularFile(const std::filesystem::path& path, int& fd);

// [any-thread] The same, except that a symbolic link at the name (on Windows a reparse
// point of link kind) is followed to what it leads to, which must be a regular file: a
// link to a FIFO or a device gives ENXIO, to a directory EISDIR, a link that leads to
// nothing ENOENT and a loop of links ELOOP. A user may keep a file elsewhere and link
// it into the folder; the open still never waits and the type is still checked on what
// was opened. On Windows a reparse point of any other kind is refused (ELOOP).
int OpenRegularFileThroughLink(const std::filesystem::path& path, int& fd);

// [any-thread] Reads up to `count` bytes; `got` receives how many, 0 at the end.
int ReadBytes(int fd, char* data, std::size_t count, std::size_t& got);

// Which file a name holds: two names with the same device and file number are two
// hard links of one file.
struct FileIdentity {
  std::uint64_t device = 0;  // the device (POSIX) or the volume's serial number (Windows)
  std::uint64_t file = 0;    // the inode (POSIX) or the file index (Windows)
  std::uint64_t links = 0;   // how many names the file has
};

// Whether two identities are of one file, whatever its count of names.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.file == b.file;
}

// What a name holds, looked at itself: a symbolic link is not followed.
enum class NameKind {
  kFile,       // a regular file
  kLink,       // a symbolic link (Windows: any reparse point)
  kDirectory,  // a directory
  kOther,      // a FIFO, a socket, a device
};

// [any-thread] What is at `path` itself, a link not followed. Returns 0, ENOENT when
// nothing is there (Windows: the file or the path was not found), or the code of a
// look that failed (EIO, EACCES, ...), which tells nothing of the name: a caller must
// not take it for "nothing there". Needs no right to read the file.
int LookAtName(const std::filesystem::path& path, NameKind& kind);

// [any-thread] The identity of what is at `path` itself: a symbolic link at the name is
// not followed (POSIX: it is a file of its own) and a reparse point is looked at as
// itself (Windows). Needs no right to read the file, and is not kept off by another
// program that holds the file open without sharing.
int IdentifyFile(const std::filesystem::path& path, FileIdentity& identity);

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
// (EEXIST) when anything is at `link`, and where the file system has no hard links. A
// symbolic link at `existing` gets the second name itself (POSIX); Windows links the
// file it leads to.
int LinkFile(const std::filesystem::path& existing, const std::filesystem::path& link);

// [any-thread] The target text of the symbolic link at `path`: EINVAL when something
// else is there. Windows gives ENOTSUP (see MakeSymbolicLink).
int ReadSymbolicLink(const std::filesystem::path& path, std::filesystem::path& target);

// [any-thread] Puts a new symbolic link with the target text `target` at `link`: EEXIST
// when anything is at `link`, EPERM or ENOTSUP where the file system has no symbolic
// links. Windows makes none and gives ENOTSUP: a new link there needs a privilege that
// a host's user seldom holds.
int MakeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link);

// [any-thread] Puts the directory's entries (names made by a rename, a link or a new
// file) on the disk, so that they survive a power loss. POSIX syncs the directory
// itself; on Windows there is nothing left to do: the file system logs its name changes
// in order, and RenameReplacing writes its move, and with it every earlier one, through.
int SyncDirectory(const std::filesystem::path& directory);

// [any-thread] The text of an error code, as the C runtime words it.
std::string ErrorCodeText(int code);

}  // namespace platform
