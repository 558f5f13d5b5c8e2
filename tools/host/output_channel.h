// One output stream of the tools (standard output or standard error), written in order
// by any thread, through a thread of its own (ErrandThread), so that the wait for a
// reader that stopped reading is also a wait for the stop. Without a stop a write waits
// for as long as the reader takes, as any tool's write does. Once a stop came, a write
// waits at most kStopGrace more; one that the reader has not taken by then is given
// up, with everything written to the stream after it: the tool then ends in order (its
// state saved) and with the stop's exit status, rather than hang on its output.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "errand_thread.h"

class OutputChannel {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a write may wait once a stop came.
  static constexpr std::chrono::seconds kStopGrace{2};

  // What the channel calls; tests replace them.
  struct Seams {
    // Hands all of `size` bytes to the system, however many calls it takes, and returns
    // 0, or the errno of the call that failed. Runs on the channel's thread, may wait
    // for good, and must own what it uses (it may outlive the channel).
    std::function<int(const char* data, std::size_t size)> write;
    // Whether a stop came (hostplat::InterruptRequested).
    std::function<bool()> stopped;
    // The time the grace is counted in.
    std::function<Clock::time_point()> now;
  };

  enum class Written {
    kAll,       // the system took all of it
    kFailed,    // a write failed (now or before): Failure() says why
    kCutShort,  // given up after a stop: its reader took nothing more within the grace
    kDropped,   // not even tried: the stream was given up before
  };

  // `thread_name`: the name of the channel's thread.
  OutputChannel(std::string thread_name, Seams seams);
  // Never waits; a write still waiting is left to itself.
  ~OutputChannel() = default;
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  // [any-thread] Writes `text` after everything written before, and returns once the
  // system took it, the write failed or was given up (see above). Writers wait for one
  // another in turn. When this write is the one given up, `on_cut_short` is called once,
  // on this thread, with no lock of the channel's held.
  Written Write(std::string_view text);

  // [any-thread] The errno of the first write that failed; 0 while none did.
  int Failure() const { return failure_.load(); }
  // [any-thread] Whether the stream was given up after a stop.
  bool CutShort() const { return cut_short_.load(); }

  // Called once when the stream is given up; set it before the first write.
  std::function<void()> on_cut_short;

 private:
  Seams seams_;
  std::mutex writers_;  // held by the writer whose text is on its way, in turn
  ErrandThread errand_;
  std::atomic<int> failure_{0};
  std::atomic<bool> cut_short_{false};
};
