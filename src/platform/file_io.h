// Low-level files: descriptors of the C runtime (Windows) or the kernel (Linux), with
// 64-bit sizes and offsets on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform {

inline constexpr int kInvalidFile = -1;

// [any-thread] Opens `path` for writing only, creating it (readable and writable) when
// missing and never truncating it, with no line-end translation. Where the platform
// can, other openers may read but not write the file while it is open. Returns the
// descriptor, or kInvalidFile.
int OpenForAppend(const std::filesystem::path& path);

// [any-thread] Moves the write position to the end; returns that position (the file's
// length) or -1.
std::int64_t SeekToEnd(int fd);

// [any-thread] Writes `count` bytes once; returns the number written or -1.
std::int64_t WriteBytes(int fd, const void* data, std::size_t count);

// [any-thread] Closes the descriptor.
void CloseFile(int fd);

// [any-thread] Deletes the file; true on success.
bool RemoveFile(const std::filesystem::path& path);

// [any-thread] Renames `from` to `to`, failing (false) when `to` exists already.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
