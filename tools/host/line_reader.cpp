#include "line_reader.h"

#include <utility>

namespace {

// How many bytes of a line go between two looks at the stop.
constexpr std::uint64_t kStopLookBytes = 4096;
// How much one read of the stream asks for.
constexpr std::size_t kBufferBytes = 64 * 1024;

}  // namespace

LineReader::LineReader(ByteSource source) : source_(std::move(source)), buffer_(kBufferBytes) {}

bool LineReader::Fill() {
  if (next_ < end_) return true;
  if (ended_ || error_ != 0 || stopped_) return false;
  const hostplat::InputRead got = source_(buffer_.data(), buffer_.size());
  next_ = 0;
  end_ = got.error == 0 && !got.stopped ? got.bytes : 0;
  error_ = got.error;
  stopped_ = got.stopped;
  ended_ = end_ == 0 && error_ == 0 && !stopped_;
  return end_ > 0;
}

bool LineReader::Next(std::size_t limit, BoundedLine& line, const std::function<bool()>& stopped) {
  line.text.clear();
  line.bytes = 0;
  line.first_nul.reset();
  line.read_error = 0;
  line.stopped = false;
  bool any = false;
  bool carriage_return = false;  // the last byte kept or counted was a '\r'
  bool ended = false;            // the line's end came
  while (!ended && Fill()) {
    any = true;
    while (next_ < end_) {
      const char c = buffer_[next_++];
      if (c == '\n') {
        ended = true;
        break;
      }
      if (c == '\0' && !line.first_nul) line.first_nul = line.bytes;
      ++line.bytes;
      carriage_return = c == '\r';
      if (line.text.size() < limit) line.text.push_back(c);
      if (stopped && line.bytes % kStopLookBytes == 0 && stopped()) {
        line.stopped = stopped_ = true;  // a line cut short, and nothing more is read
        next_ = end_;
        return true;
      }
    }
  }
  if (!ended) {
    line.read_error = error_;
    line.stopped = stopped_;
  }
  if (carriage_return) {
    // "\r\n" ends the line; the '\r' is no part of it.
    --line.bytes;
    if (line.text.size() > line.bytes) line.text.pop_back();
  }
  return any;
}
