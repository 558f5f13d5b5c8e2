// A 16-bit PCM mono WAV file at 192 kHz, written as samples arrive, so ordinary audio
// tools (sox, audacity) can open what the receiver got.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// [any-thread] The 44-byte RIFF/WAVE header for `data_bytes` bytes of 16-bit mono PCM
// at `sample_rate`.
std::array<unsigned char, 44> WavHeader(std::uint32_t data_bytes, std::uint32_t sample_rate);

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates (or replaces) the file and writes a provisional header; false on failure.
  bool Open(const std::string& path, std::uint32_t sample_rate = 192000);
  // Appends samples (little-endian); false once a write failed. Silence: `samples` null.
  bool Append(const std::int16_t* samples, std::size_t count);
  // Writes the final sizes into the header and closes; true when everything was written.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }
  std::uint64_t Samples() const { return samples_; }

 private:
  std::FILE* file_ = nullptr;
  std::uint32_t sample_rate_ = 0;
  std::uint64_t samples_ = 0;
  bool ok_ = true;
};
