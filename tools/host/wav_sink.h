// The receiver's WAV file, written on a thread of its own, so that no write or open of
// it holds up the tool: the receiving side hands its samples over without waiting, into
// a bounded buffer, and the writer thread takes them into the file (WavWriter). A reader
// slower than the audio, one that stopped reading (a paused player, a pager), or a FIFO
// that nobody opens costs only the audio that finds no room: it is left out, counted,
// and the file is said to be cut short.
//
// At the end the tool waits for the writer while it makes progress, at most kPatience
// without any, and at most kPatience once a stop was asked for; a writer that still
// waits in a write or an open then is left to it, holding no lock and nothing of the C
// library's, and the process ends around it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "wav_writer.h"

class WavSink {
 public:
  static constexpr std::size_t kBufferSamples = std::size_t{4} << 20;  // 8 MiB: 21.8 s at 192 kHz
  static constexpr std::chrono::seconds kPatience{2};
  static constexpr std::uint32_t kSampleRate = 192000;

  // `now`: the clock of the header's updates and of the waits at the end (tests hand in
  // their own; it is read on the writer thread and the control thread). `buffer_samples`:
  // the room for samples handed over and not yet written.
  explicit WavSink(WavClock now = [] { return std::chrono::steady_clock::now(); },
                   std::size_t buffer_samples = kBufferSamples);
  // Finishes as Finish does once a stop was asked for, when that was not done.
  ~WavSink();
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;

  // [control-thread] Opens `path` (UTF-8; "-" is standard output) without waiting and
  // starts the writer thread; a FIFO that no reader holds open yet is opened there, once
  // one comes. False with `error` ("cannot write PATH: <the system's text>").
  bool Start(const std::string& path, std::string& error);
  // [control-thread] After Start: whether the file is the tool's own standard output (a
  // FIFO still unopened is not).
  bool IsStandardOutput() const { return is_stdout_; }

  // [the one producing thread] Hands `count` samples over (silence: null) without
  // waiting; when the buffer has no room for all of them, they are left out (false).
  // False, and nothing done, once the file failed or Finish began.
  bool Append(const std::int16_t* samples, std::size_t count);
  // [any-thread] The samples handed over and not yet taken by the writer, and how many
  // it took so far (a number that moves while it makes progress).
  std::size_t Held() const;
  std::uint64_t Taken() const;

  // [control-thread] Ends the file: the writer writes what it holds and the final
  // header. Waits for that while the writer makes progress, at most kPatience without
  // any, and at most kPatience from the first time `hurry` says so (a stop). True when
  // every sample handed over is in the file, its header final. Later calls return the
  // same at once.
  bool Finish(const std::function<bool()>& hurry);

  // [any-thread] Whether a write or the open of the file failed.
  bool Failed() const;
  // [any-thread] What went wrong, for the summary: "write failed: <the system's text>",
  // or "cut short: <why>; <S> s of audio not written"; "" while nothing did.
  std::string Problem() const;
  // [control-thread] The line to tell, the first time the file failed or audio was left
  // out: "cannot write PATH: <the system's text>", or that its reader does not keep up.
  std::optional<std::string> NewProblem();

 private:
  struct Shared;
  static void WriteLoop(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;  // also the writer thread's, which may outlive this
  std::thread thread_;
  bool is_stdout_ = false;
  bool finished_ = false, finished_ok_ = true;
  bool failure_told_ = false, left_out_told_ = false;  // control thread only
};
