// How fast the stand-in host feeds in file mode (--file-mode): as fast as the plug-in,
// the encoder library and the receiver take the chunks, and never faster. No real-time
// thread is involved there, so the host may wait before a chunk:
//  - after the first chunk, until the plug-in operates and its encoder has a send queue
//    (the encoder starts on the plug-in's host timer once audio came), so that only
//    that first chunk goes before the encoder;
//  - while the encoder library's send queue is full (the stand-in says how full it is);
//  - while the receiver in this process is a window of datagrams or more behind, or its
//    WAV file's writer holds more than a second of audio (a reader slower than file
//    mode, such as a player, gets every sample).
// A wait that sees no progress for kStallLimit gives up on its party for the rest of
// the run and says so; the stream goes on, and whatever is lost is counted. A stop
// (Stop) ends every wait at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct PaceProbes {
  std::function<bool()> operating;         // the plug-in's IsOperating
  std::function<int()> send_queue_room;    // free cells, -1 while there is no queue; empty: unknown
  std::function<std::uint64_t()> received; // one past the highest sequence number received; empty: no receiver
  // The datagrams sent once `fed` chunks went, none while unknown (before the first
  // datagram arrived). Empty: one per chunk after the first. More than the first chunk
  // may go before the encoder adopts its configuration, so a count from the chunks
  // alone can be too high, and the pacer would wait for datagrams never sent.
  std::function<std::optional<std::uint64_t>(std::uint64_t fed)> sent;
  // The samples the WAV file's writer holds, and how many it took so far; empty: none.
  std::function<std::uint64_t()> wav_held;
  std::function<std::uint64_t()> wav_taken;
};

// The seams of time, so that tests wait for nothing.
struct PaceClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::microseconds)> sleep;

  static PaceClock Steady();
};

class FilePacer {
 public:
  static constexpr std::uint64_t kWindow = 64;  // datagrams on the way to the receiver, at most
  static constexpr std::chrono::microseconds kPoll{100};
  static constexpr std::chrono::seconds kStallLimit{10};
  static constexpr std::uint64_t kWavBacklog = 192000;  // samples: a second of audio

  struct Waited {
    std::chrono::nanoseconds start{0}, queue{0}, receiver{0};
  };

  FilePacer(PaceProbes probes, PaceClock clock) : probes_(std::move(probes)), clock_(std::move(clock)) {}

  // [audio-thread] (the host's feeding thread) Waits as long as needed before chunk
  // `index` (from 0) is fed; not at all once stopped.
  void BeforeChunk(std::uint64_t index);
  // [any-thread] Ends the wait under way and every later one: the host is stopping.
  void Stop() { stopped_.store(true); }

  // [audio-thread, or any thread once it ended] What did not go as it should, one line
  // each, and the time waited for each party.
  const std::vector<std::string>& Notes() const { return notes_; }
  const Waited& WaitedFor() const { return waited_; }

 private:
  // Waits in kPoll steps until `ready` or a stop; `progress` is a number that moves
  // whenever the awaited party does. False when it stood still for kStallLimit. The
  // time waited is added to `total`.
  bool WaitUntil(const std::function<bool()>& ready, const std::function<std::int64_t()>& progress,
                 std::chrono::nanoseconds& total);

  PaceProbes probes_;
  PaceClock clock_;
  std::atomic<bool> stopped_{false};
  bool start_given_up_ = false, queue_given_up_ = false, receiver_given_up_ = false, wav_given_up_ = false;
  std::vector<std::string> notes_;
  Waited waited_;
};
