#include "wav_writer.h"

#include <cstring>
#include <vector>

namespace {

// A WAV file holds at most 4 GiB; beyond that the writer stops adding samples.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

void Put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

}  // namespace

std::array<unsigned char, 44> WavHeader(std::uint32_t data_bytes, std::uint32_t sample_rate) {
  std::array<unsigned char, 44> h{};
  std::memcpy(h.data(), "RIFF", 4);
  Put32(h.data() + 4, 36 + data_bytes);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  Put32(h.data() + 16, 16);               // fmt chunk size
  Put16(h.data() + 20, 1);                // PCM
  Put16(h.data() + 22, 1);                // mono
  Put32(h.data() + 24, sample_rate);
  Put32(h.data() + 28, sample_rate * 2);  // bytes per second
  Put16(h.data() + 32, 2);                // bytes per frame
  Put16(h.data() + 34, 16);               // bits per sample
  std::memcpy(h.data() + 36, "data", 4);
  Put32(h.data() + 40, data_bytes);
  return h;
}

bool WavWriter::Open(const std::string& path, std::uint32_t sample_rate) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  sample_rate_ = sample_rate;
  samples_ = 0;
  const auto header = WavHeader(0, sample_rate_);
  ok_ = std::fwrite(header.data(), 1, header.size(), file_) == header.size();
  return ok_;
}

bool WavWriter::Append(const std::int16_t* samples, std::size_t count) {
  if (!file_ || !ok_) return false;
  if ((samples_ + count) * 2 > kMaxDataBytes) return ok_ = false;
  std::vector<unsigned char> bytes(count * 2, 0);
  if (samples)
    for (std::size_t i = 0; i < count; ++i) Put16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
  ok_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  if (ok_) samples_ += count;
  return ok_;
}

bool WavWriter::Close() {
  if (!file_) return ok_;
  const auto header = WavHeader(static_cast<std::uint32_t>(samples_ * 2), sample_rate_);
  if (ok_) ok_ = std::fseek(file_, 0, SEEK_SET) == 0 &&
                 std::fwrite(header.data(), 1, header.size(), file_) == header.size();
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  return ok_;
}
