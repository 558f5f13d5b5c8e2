#include "line_reader.h"

#include <cerrno>

namespace {

// How many bytes of a line go between two looks at the stop.
constexpr std::uint64_t kStopLookBytes = 4096;

}  // namespace

bool ReadBoundedLine(std::FILE* in, std::size_t limit, BoundedLine& line, const std::function<bool()>& stopped) {
  line.text.clear();
  line.bytes = 0;
  line.first_nul.reset();
  line.read_error = 0;
  bool any = false;
  bool carriage_return = false;  // the last byte kept or counted was a '\r'
  errno = 0;
  int c;
  while ((c = std::getc(in)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (c == '\0' && !line.first_nul) line.first_nul = line.bytes;
    ++line.bytes;
    carriage_return = c == '\r';
    if (line.text.size() < limit) line.text.push_back(static_cast<char>(c));
    if (stopped && line.bytes % kStopLookBytes == 0 && stopped()) return true;  // a line cut short
  }
  if (c == EOF && std::ferror(in)) line.read_error = errno != 0 ? errno : EIO;
  if (carriage_return) {
    // "\r\n" ends the line; the '\r' is no part of it.
    --line.bytes;
    if (line.text.size() > line.bytes) line.text.pop_back();
  }
  return any;
}
