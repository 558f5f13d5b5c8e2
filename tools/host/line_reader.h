// Lines of a stream read with a bound, so that a line of any length costs at most the
// bound in memory: json mode reads its requests with it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tool_platform.h"

struct BoundedLine {
  std::string text;         // the line without its end ("\n" or "\r\n"), at most the bound
  std::uint64_t bytes = 0;  // the whole line's length, its end not counted
  // Where the line's first NUL byte is (0: its first byte), kept or not; none when it
  // has none. No JSON text holds one, and a C string would end at it.
  std::optional<std::uint64_t> first_nul;
  // The errno of a read of the stream that failed (EISDIR: a folder; EBADF: a
  // descriptor open for writing only); 0 when none did.
  int read_error = 0;
  // A stop ended the read: what there is of the line is cut short.
  bool stopped = false;

  bool Cut() const { return bytes > text.size(); }
};

// Where the lines come from: at most `size` of the stream's next bytes into `buffer`
// (hostplat::InputReader::Read, or a test's bytes).
using ByteSource = std::function<hostplat::InputRead(char* buffer, std::size_t size)>;

// The lines of one stream, read through a buffer of its own. One thread uses it.
class LineReader {
 public:
  explicit LineReader(ByteSource source);

  // [control-thread] Reads the next line: keeps at most `limit` bytes of it and reads the
  // rest up to the line's end without keeping it. False once the stream has ended, a read
  // failed or a stop came with nothing of a line read (`line` says which); the stream's
  // end, a failure and a stop are for good. A line that a failure or a stop cut short is
  // returned with its read_error or stopped set. A stop comes from the source, or from
  // `stopped`, asked every few kilobytes of a line: a line that never ends (a stream of
  // bytes with no line end, such as /dev/zero, that never waits) cannot hold a stop off.
  bool Next(std::size_t limit, BoundedLine& line, const std::function<bool()>& stopped = {});

 private:
  // Refills the buffer once it is used up; false at the end, a failure or a stop.
  bool Fill();

  ByteSource source_;
  std::vector<char> buffer_;
  std::size_t next_ = 0, end_ = 0;  // the bytes read but not yet taken
  int error_ = 0;
  bool ended_ = false, stopped_ = false;
};
