/*
 * Holds the feeding thread before a chunk until the parties downstream have caught up. BeforeChunk
 * checks the encoder's start, the send queue, the receiver and the WAV writer in that order, each
 * through WaitUntil, which polls a condition together with a progress number. A party that stalls
 * sets its flag and leaves a note, so later chunks skip its wait.
 */
#include "file_pacer.h"

#include <thread>

PaceClock PaceClock::Steady() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::microseconds duration) { std::this_thread::sleep_for(duration); }};
}

bool FilePacer::WaitUntil(const std::function<bool()>& ready, const std::function<std::int64_t()>& progress,
                          std::chrono::nanoseconds& total) {
  // Returning before the clock is read adds nothing to the total when no wait is needed.
  if (ready()) return true;
  const auto began = clock_.now();
  auto last_move = began;
  std::int64_t last = progress();
  bool done = true;
  while (!ready() && !stopped_.load()) {
    const auto now = clock_.now();
    // The stall limit runs from the last change, not from the start of the wait, so a slow party
    // that keeps moving is waited for beyond 10 s.
    if (const std::int64_t current = progress(); current != last) {
      last = current;
      last_move = now;
    } else if (now - last_move >= kStallLimit) {
      done = false;
      break;
    }
    clock_.sleep(kPoll);
  }
  total += clock_.now() - began;
  // A stop also returns true, so callers don't mistake it for a stall and write a note.
  return done;
}

void FilePacer::BeforeChunk(std::uint64_t index) {
  if (index == 0 || stopped_.load()) return;
  const auto still = [] { return std::int64_t{0}; };
  if (index == 1 && probes_.operating) {
    const bool started = WaitUntil(
        [&] { return probes_.operating() && (!probes_.send_queue_room || probes_.send_queue_room() >= 0); },
        still, waited_.start);
    if (!started) {
      // This flag turns off the later waits too, since they depend on an encoder that runs.
      start_given_up_ = true;
      notes_.push_back("the encoder did not start within 10 s of the first chunk; the host fed on");
    }
  }
  if (probes_.send_queue_room && !queue_given_up_ && !start_given_up_) {
    const auto room = [&] { return static_cast<std::int64_t>(probes_.send_queue_room()); };
    // A room of -1, meaning no queue, also counts as ready.
    if (!WaitUntil([&] { return room() != 0; }, room, waited_.queue)) {
      queue_given_up_ = true;
      notes_.push_back("the encoder's send queue stayed full for 10 s; the host fed on without waiting for it");
    }
  }
  if (probes_.received && !receiver_given_up_ && !start_given_up_) {
    // Until the count is known, the send queue's wait bounds what is on the way.
    const std::optional<std::uint64_t> sent =
        probes_.sent ? probes_.sent(index) : std::optional<std::uint64_t>(index - 1);
    const auto position = [&] { return static_cast<std::int64_t>(probes_.received()); };
    // With 100 datagrams sent, the wait ends once received reaches 37, as 100 < 37 + 64.
    if (sent && !WaitUntil([&] { return *sent < probes_.received() + kWindow; }, position, waited_.receiver)) {
      receiver_given_up_ = true;
      notes_.push_back("the receiver took no datagram for 10 s; the host fed on without waiting for it");
    }
  }
  // The receiver's WAV file: its time counts as the receiver's.
  if (probes_.wav_held && !wav_given_up_ && !start_given_up_) {
    // Progress is what the writer took, because the amount held can stand still while samples both
    // arrive and leave.
    const auto taken = [&] { return static_cast<std::int64_t>(probes_.wav_taken()); };
    if (!WaitUntil([&] { return probes_.wav_held() <= kWavBacklog; }, taken, waited_.receiver)) {
      wav_given_up_ = true;
      notes_.push_back("the WAV file's reader took nothing for 10 s; the host fed on without waiting for it");
    }
  }
}
