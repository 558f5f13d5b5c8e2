// A 16-bit PCM mono WAV file at 192 kHz, written as samples arrive, so ordinary audio
// tools (sox, audacity) can open what the receiver got. A RIFF file describes at most
// 4 GiB (3.1 hours at 192 kHz); past that the file is closed as RF64, the 64-bit form
// of WAV that sox reads. Its header keeps room for that from the start (a "JUNK" chunk
// that becomes "ds64"), so the samples never move.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr std::size_t kWavHeaderBytes = 80;
// The most data a plain RIFF WAV file describes: its 32-bit size counts the header
// after its first 8 bytes too.
inline constexpr std::uint64_t kRiffDataLimit = 0xFFFFFFFFull - (kWavHeaderBytes - 8);

// [any-thread] The header for `data_bytes` bytes of 16-bit mono PCM at `sample_rate`:
// "RIFF", "WAVE", a 28-byte "JUNK" chunk, "fmt ", "data"; above kRiffDataLimit "RF64"
// with the 64-bit sizes in "ds64" and 0xFFFFFFFF in the 32-bit fields.
std::array<unsigned char, kWavHeaderBytes> WavHeader(std::uint64_t data_bytes, std::uint32_t sample_rate);

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates (or replaces) the file at `path` (UTF-8) and writes a provisional header;
  // false on failure.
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
