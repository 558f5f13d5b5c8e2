// Lines of a stream read with a bound, so that a line of any length costs at most the
// bound in memory: json mode reads its requests with it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

struct BoundedLine {
  std::string text;         // the line without its end ("\n" or "\r\n"), at most the bound
  std::uint64_t bytes = 0;  // the whole line's length, its end not counted
  // Where the line's first NUL byte is (0: its first byte), kept or not; none when it
  // has none. No JSON text holds one, and a C string would end at it.
  std::optional<std::uint64_t> first_nul;
  // The errno of a read of the stream that failed (EISDIR: a folder; EBADF: a
  // descriptor open for writing only; EINTR: a signal broke it off); 0 when none did.
  int read_error = 0;

  bool Cut() const { return bytes > text.size(); }
};

// [control-thread] Reads the next line of `in`: keeps at most `limit` bytes of it and
// reads the rest up to the line's end without keeping it. False once the stream has
// ended (or a read of it failed) and nothing was left of it. `stopped`, when given, is
// asked every few kilobytes of a line: once it says true, the read ends where it is, so
// that a line that never ends (a stream of bytes with no line end, such as /dev/zero,
// where no read ever waits and so is never broken off by a signal) cannot hold a stop.
bool ReadBoundedLine(std::FILE* in, std::size_t limit, BoundedLine& line,
                     const std::function<bool()>& stopped = {});
