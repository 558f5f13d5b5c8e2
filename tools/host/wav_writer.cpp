#include "wav_writer.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace {

void Put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
void Put64(unsigned char* p, std::uint64_t v) {
  Put32(p, static_cast<std::uint32_t>(v));
  Put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

std::array<unsigned char, kWavHeaderBytes> WavHeader(std::uint64_t data_bytes, std::uint32_t sample_rate) {
  const bool rf64 = data_bytes > kRiffDataLimit;
  const std::uint64_t riff_bytes = kWavHeaderBytes - 8 + data_bytes;
  std::array<unsigned char, kWavHeaderBytes> h{};
  std::memcpy(h.data(), rf64 ? "RF64" : "RIFF", 4);
  Put32(h.data() + 4, rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(riff_bytes));
  std::memcpy(h.data() + 8, "WAVE", 4);
  // The room for RF64's sizes; a plain file carries it as a chunk readers skip.
  std::memcpy(h.data() + 12, rf64 ? "ds64" : "JUNK", 4);
  Put32(h.data() + 16, 28);
  if (rf64) {
    Put64(h.data() + 20, riff_bytes);
    Put64(h.data() + 28, data_bytes);
    Put64(h.data() + 36, data_bytes / 2);  // sample frames (mono, 2 bytes each)
    Put32(h.data() + 44, 0);               // no table of other chunk sizes
  }
  std::memcpy(h.data() + 48, "fmt ", 4);
  Put32(h.data() + 52, 16);               // fmt chunk size
  Put16(h.data() + 56, 1);                // PCM
  Put16(h.data() + 58, 1);                // mono
  Put32(h.data() + 60, sample_rate);
  Put32(h.data() + 64, sample_rate * 2);  // bytes per second
  Put16(h.data() + 68, 2);                // bytes per frame
  Put16(h.data() + 70, 16);               // bits per sample
  std::memcpy(h.data() + 72, "data", 4);
  Put32(h.data() + 76, rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data_bytes));
  return h;
}

std::array<unsigned char, kWavHeaderBytes> WavStreamHeader(std::uint32_t sample_rate) {
  auto h = WavHeader(0, sample_rate);
  Put32(h.data() + 4, 0xFFFFFFFFu);
  Put32(h.data() + 76, 0xFFFFFFFFu);
  return h;
}

bool WavWriter::Open(const std::string& path, std::uint32_t sample_rate) {
  Close();
  hostplat::OutputFile file;
  errno = 0;
  if (!file.OpenWaiting(path)) {
    ok_ = true;
    error_.clear();
    return Fail();
  }
  return Open(std::move(file), sample_rate);
}

bool WavWriter::Open(hostplat::OutputFile file, std::uint32_t sample_rate) {
  Close();
  ok_ = true;
  error_.clear();
  written_bytes_ = 0;
  behind_bytes_ = 0;
  buffer_.clear();
  // The file takes the writer's own buffer as it is, and each write tells how much of
  // it the system took, so that the header never claims samples that did not reach the
  // file, not even after a file-size limit or a full disk cut a write short.
  file_ = std::move(file);
  sample_rate_ = sample_rate;
  rewritable_ = file_.CanRewriteInPlace();
  buffer_.reserve(kBufferBytes);
  header_due_ = now_() + kHeaderInterval;
  const auto header = rewritable_ ? WavHeader(0, sample_rate_) : WavStreamHeader(sample_rate_);
  errno = 0;
  if (file_.Write(header.data(), header.size()) != header.size()) return Fail();
  return true;
}

bool WavWriter::Append(const std::int16_t* samples, std::size_t count) {
  if (!file_.IsOpen() || !ok_) return false;
  const std::uint64_t bytes = std::uint64_t{count} * 2;
  // However fast the samples come (a file-mode stream runs many times faster than real
  // time), the header never falls more than a second of audio behind: before these
  // samples would take it past that, it is brought up to date.
  const std::uint64_t interval_bytes = std::uint64_t{sample_rate_} * 2 * kHeaderInterval.count();
  if (rewritable_ && behind_bytes_ > 0 && behind_bytes_ + bytes > interval_bytes && !UpdateAll()) return false;
  const std::size_t at = buffer_.size();
  buffer_.resize(at + count * 2, 0);
  if (samples)
    for (std::size_t i = 0; i < count; ++i) Put16(&buffer_[at + 2 * i], static_cast<std::uint16_t>(samples[i]));
  behind_bytes_ += bytes;
  if (buffer_.size() >= kBufferBytes && !WriteBuffer()) return false;
  if (rewritable_ && now_() >= header_due_) return UpdateAll();
  return true;
}

bool WavWriter::Close() {
  if (!file_.IsOpen()) return ok_;
  // After a failed write the header still gets the sizes of what reached the file: an
  // in-place write of 80 bytes needs no room a limit or a full disk could refuse.
  if (ok_) WriteBuffer();
  if (rewritable_) UpdateHeader();
  errno = 0;
  if (!file_.Close()) Fail();
  buffer_ = {};
  return ok_;
}

bool WavWriter::WriteBuffer() {
  if (buffer_.empty()) return true;
  errno = 0;
  const std::size_t taken = file_.Write(buffer_.data(), buffer_.size());
  written_bytes_ += taken;
  const bool all = taken == buffer_.size();
  buffer_.clear();
  return all || Fail();
}

bool WavWriter::UpdateAll() {
  header_due_ = now_() + kHeaderInterval;
  behind_bytes_ = 0;
  return WriteBuffer() && UpdateHeader();
}

bool WavWriter::UpdateHeader() {
  // Whole samples only: a write cut short may have ended inside one.
  const auto header = WavHeader(written_bytes_ & ~std::uint64_t{1}, sample_rate_);
  errno = 0;
  return file_.WriteAtStart(header.data(), header.size()) || Fail();
}

bool WavWriter::Fail() {
  if (error_.empty())
    error_ = errno != 0 ? std::generic_category().message(errno) : "the system wrote less than it was given";
  ok_ = false;
  return false;
}
