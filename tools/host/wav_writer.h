// A 16-bit PCM mono WAV file at 192 kHz, written as samples arrive, so ordinary audio
// tools (sox, audacity) can open what the receiver got. A RIFF file describes at most
// 4 GiB (3.1 hours at 192 kHz); past that the file is closed as RF64, the 64-bit form
// of WAV that sox reads. Its header keeps room for that from the start (a "JUNK" chunk
// that becomes "ds64"), so the samples never move.
//
// The header's sizes are brought up to date at least once a second while samples come,
// and before the samples not yet counted in it pass a second of audio (80 bytes written
// in place), so a writer that is killed, or that stops at a file-size limit or a full
// disk, leaves a file whose header covers the samples written up to then, all but at
// most a second of them however fast they came: never one that says it holds nothing.
// A file that cannot be written in place (a pipe, a FIFO) gets the stream form instead:
// its sizes unknown, as WAV tools write to a pipe, and the samples up to its end.
//
// Its writes may wait for good (a reader that stopped reading): the tools run it on a
// thread of its own (wav_sink.h).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tool_platform.h"

inline constexpr std::size_t kWavHeaderBytes = 80;
// The most data a plain RIFF WAV file describes: its 32-bit size counts the header
// after its first 8 bytes too.
inline constexpr std::uint64_t kRiffDataLimit = 0xFFFFFFFFull - (kWavHeaderBytes - 8);

// [any-thread] The header for `data_bytes` bytes of 16-bit mono PCM at `sample_rate`:
// "RIFF", "WAVE", a 28-byte "JUNK" chunk, "fmt ", "data"; above kRiffDataLimit "RF64"
// with the 64-bit sizes in "ds64" and 0xFFFFFFFF in the 32-bit fields.
std::array<unsigned char, kWavHeaderBytes> WavHeader(std::uint64_t data_bytes, std::uint32_t sample_rate);

// [any-thread] The header of a stream whose length is not known while it is written:
// that of WavHeader(0, sample_rate) with both 32-bit sizes 0xFFFFFFFF, which readers
// take as "up to the end of the stream".
std::array<unsigned char, kWavHeaderBytes> WavStreamHeader(std::uint32_t sample_rate);

// The writer's view of time (the steady clock; tests hand in their own).
using WavClock = std::function<std::chrono::steady_clock::time_point()>;

// Not thread-safe: one thread at a time uses a writer; it may be handed to another.
class WavWriter {
 public:
  // The header lags at most this much time, and at most this much audio.
  static constexpr std::chrono::seconds kHeaderInterval{1};
  static constexpr std::size_t kBufferBytes = 64 * 1024;     // samples kept before a write

  explicit WavWriter(WavClock now = [] { return std::chrono::steady_clock::now(); }) : now_(std::move(now)) {}
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates (or replaces) the file at `path` (UTF-8; "-" is standard output), waiting
  // for a reader when it is a FIFO, and writes a provisional header (or, to a pipe or
  // other file that cannot be written in place, WavStreamHeader); false on failure, with
  // Error() saying why.
  bool Open(const std::string& path, std::uint32_t sample_rate = 192000);
  // The same with a file opened already.
  bool Open(hostplat::OutputFile file, std::uint32_t sample_rate = 192000);
  // Appends samples (little-endian); false once a write failed. Silence: `samples` null.
  bool Append(const std::int16_t* samples, std::size_t count);
  // Writes what is left and the final sizes into the header, and closes; true when
  // everything was written. After a failed write the header covers the whole samples
  // that reached the file.
  bool Close();
  bool IsOpen() const { return file_.IsOpen(); }
  // The bytes of samples the system took so far.
  std::uint64_t WrittenBytes() const { return written_bytes_; }
  // The system's text for the first failure ("File too large"); empty while none came.
  const std::string& Error() const { return error_; }

 private:
  // Hands the kept samples to the system; false (with error_) when it took less.
  bool WriteBuffer();
  // Writes the header for the samples the system has (in place, at the file's start).
  bool UpdateHeader();
  // Hands every kept sample to the system, then writes the header; the next update is
  // due a second from now, or a second of audio from now.
  bool UpdateAll();
  bool Fail();  // keeps the system's text for the first failure; always false

  WavClock now_;
  hostplat::OutputFile file_;
  std::uint32_t sample_rate_ = 0;
  std::uint64_t written_bytes_ = 0;  // of samples, taken by the system
  std::uint64_t behind_bytes_ = 0;   // of samples appended since the header's last update
  bool rewritable_ = false;          // the header can be written again in place
  std::vector<unsigned char> buffer_;
  std::chrono::steady_clock::time_point header_due_{};
  bool ok_ = true;
  std::string error_;
};
