// A receiver of the encoder's UDP stream on 127.0.0.1, on a thread of its own: every
// datagram goes through a StreamCheck, and, with a WAV file, into the file in sequence
// order (silence for a lost datagram, nothing for a repeated or late one). The file is
// written on a thread of its own (WavSink): a write that waits holds up no check, count
// or status line.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>
#include <string>
#include <thread>

#include "stream_check.h"
#include "tool_platform.h"
#include "wav_sink.h"

class Receiver {
 public:
  ~Receiver() { Stop(); }

  // [control-thread] Binds 127.0.0.1:`port` (0: a free port) and starts receiving;
  // `error` says why not. `frames` 0 takes the first datagram's count; `compare`
  // checks the samples against the generated signal; `wav` (may be empty; "-" is
  // standard output) the file, opened here unless it is a FIFO that waits for a reader.
  bool Start(std::uint16_t port, std::uint32_t frames, bool compare, const std::string& wav,
             std::string& error);
  // [control-thread] After Start: whether the WAV file is the tool's standard output,
  // and whether a write to it failed then (its reader went away: the tool stops, as
  // after any write to stdout that failed).
  bool WavIsStandardOutput() const { return wav_.IsStandardOutput(); }
  bool WavStdoutFailed() const { return wav_.IsStandardOutput() && wav_.Failed(); }
  // [control-thread] Ends the threads and the WAV file (WavSink::Finish, in a hurry once
  // a stop signal came); false when the file was not written completely.
  bool Stop();
  // [control-thread] The line that tells, once, that the WAV file failed ("cannot write
  // FILE: <the system's text>") or that audio was left out of it; nothing before, and
  // nothing again. The tools ask once a second and after Stop, so that it is told while
  // the stream goes on.
  std::optional<std::string> NewWavError() { return wav_.NewProblem(); }
  // [any-thread] What went wrong with the WAV file (WavSink::Problem); "" while nothing.
  std::string WavProblem() const { return wav_.Problem(); }
  // [any-thread] The samples the WAV file's writer holds, and how many it took so far
  // (file mode waits while it holds much, and gives up when it stands still).
  std::size_t WavHeld() const { return wav_.Held(); }
  std::uint64_t WavTaken() const { return wav_.Taken(); }
  std::uint16_t Port() const { return socket_.Port(); }
  // [control-thread] Before Start: the host's count of chunks fed so far, read when
  // the first datagram arrives (for DatagramsSent).
  void WatchFedChunks(const std::atomic<std::uint64_t>* fed) { fed_ = fed; }
  // [any-thread] DatagramsSent for `fed_chunks` fed in all; nothing when unknown.
  std::optional<std::uint64_t> SentEstimate(std::uint64_t fed_chunks) const;

  // [any-thread] A copy of the counts so far.
  StreamCounts Counts() const;
  // [any-thread] One past the highest sequence number checked so far (the counts'
  // next_sequence), without a lock: a host that paces its feed polls it.
  std::uint64_t Position() const { return position_.load(std::memory_order_acquire); }
  // [any-thread] Waits until `received` datagrams arrived, or `quiet` passed without
  // any datagram, whichever is first.
  void WaitFor(std::uint64_t received, std::chrono::milliseconds quiet) const;

 private:
  void ReceiveLoop();  // only drains the socket, so the system's buffer never overflows
  void CheckLoop();    // checks and writes what ReceiveLoop queued

  hostplat::UdpSocket socket_;
  // The check, under check_mutex_. The check thread holds only this one while it
  // checks, so that the receiving thread, which needs only mutex_, is never held up by
  // a check. When both are taken, mutex_ comes first.
  mutable std::mutex check_mutex_;
  std::optional<StreamCheck> check_;
  WavSink wav_;
  bool wav_open_ = false;
  bool stopped_ = false, wav_ok_ = true;  // control thread only
  std::atomic<std::uint64_t> position_{0};
  mutable std::mutex mutex_;  // the queue and the first datagram's fields below
  std::condition_variable queued_;
  std::deque<std::vector<unsigned char>> queue_;
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> last_arrival_ns_{0};
  std::thread receive_thread_, check_thread_;
  const std::atomic<std::uint64_t>* fed_ = nullptr;
  std::uint64_t fed_at_first_ = 0;  // under mutex_
  std::uint32_t first_sequence_ = 0;
  bool got_first_ = false;
};
