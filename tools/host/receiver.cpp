/*
 * Takes datagrams off a socket on one thread and checks them on a second, which also feeds the WAV
 * sink. The two meet in queue_, guarded by mutex_ and signalled through queued_; results are read
 * from other threads under check_mutex_ or through atomics. Stop ends both threads before it
 * finishes the WAV file.
 */
#include "receiver.h"

#include <algorithm>

#include "no_throw.h"

namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A lost stretch longer than this is not written out as silence (a broken sender
// must not fill the disk).
constexpr std::uint64_t kMaxSilentDatagrams = 1000;

}  // namespace

bool Receiver::Start(std::uint16_t port, std::uint32_t frames, bool compare, const std::string& wav,
                     std::string& error) {
  if (!socket_.Bind(port, error)) return false;
  if (!wav.empty() && !wav_.Start(wav, error)) return false;
  wav_open_ = !wav.empty();
  // Must come before the threads start: CheckLoop uses check_ without testing it.
  check_.emplace(frames, compare);
  // Lets WaitFor measure its quiet time from the start while nothing has arrived yet.
  last_arrival_ns_ = NowNs();
  receive_thread_ = std::thread([this] { RunGuarded([this] { ReceiveLoop(); }); });
  check_thread_ = std::thread([this] { RunGuarded([this] { CheckLoop(); }); });
  return true;
}

// Can be called again, as the destructor does: the joins are skipped and the first result is
// returned.
bool Receiver::Stop() {
  {
    // stop_ is atomic, yet set under the lock: otherwise CheckLoop could test it, miss the
    // notification and sleep on.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  queued_.notify_all();
  if (receive_thread_.joinable()) receive_thread_.join();
  if (check_thread_.joinable()) check_thread_.join();
  if (!stopped_) {
    stopped_ = true;
    wav_ok_ = wav_.Finish(hostplat::InterruptRequested);
  }
  return wav_ok_;
}

StreamCounts Receiver::Counts() const {
  std::lock_guard<std::mutex> lock(check_mutex_);
  return check_ ? check_->Counts() : StreamCounts{};
}

void Receiver::WaitFor(std::uint64_t received, std::chrono::milliseconds quiet) const {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::lock_guard<std::mutex> check_lock(check_mutex_);
      if (queue_.empty() && check_ && check_->Counts().received >= received) return;
    }
    // Silence alone does not end the wait: datagrams still queued mean that the check is behind,
    // not that the stream is over.
    if (NowNs() - last_arrival_ns_.load() > std::chrono::nanoseconds(quiet).count()) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<std::uint64_t> Receiver::SentEstimate(std::uint64_t fed_chunks) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::lock_guard<std::mutex> check_lock(check_mutex_);
  // After a restart, first_sequence_ belongs to the earlier numbering, so no estimate is given.
  if (!got_first_ || !check_ || check_->Counts().restarts > 0) return std::nullopt;
  const auto zero = check_->SequenceZeroSample();
  const auto frames = check_->Frames();
  if (!zero || frames == 0) return std::nullopt;
  return DatagramsSent(fed_chunks, fed_at_first_, first_sequence_, *zero, frames);
}

void Receiver::ReceiveLoop() {
  std::vector<unsigned char> buffer;
  while (!stop_) {
    if (!socket_.Receive(buffer, 50)) continue;
    last_arrival_ns_ = NowNs();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Read on arrival rather than in CheckLoop, so that time spent in the queue does not raise
      // the fed count. A datagram that does not parse leaves the place to the next.
      if (!got_first_ && fed_) {
        if (const auto datagram = ParseQrnlDatagram(buffer.data(), buffer.size())) {
          got_first_ = true;
          fed_at_first_ = fed_->load();
          first_sequence_ = datagram->sequence;
        }
      }
      queue_.push_back(buffer);
    }
    queued_.notify_one();
  }
}

void Receiver::CheckLoop() {
  QrnlDatagram datagram;
  for (;;) {
    std::vector<unsigned char> bytes;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // Tests the queue, not stop_: with three datagrams queued at a stop, all three are still
      // checked before the thread returns.
      if (queue_.empty()) return;  // stopped and drained
      bytes = std::move(queue_.front());
      queue_.pop_front();
    }
    std::lock_guard<std::mutex> lock(check_mutex_);
    std::uint64_t gap = 0;
    const DatagramKind kind = check_->Accept(bytes.data(), bytes.size(), &gap, &datagram);
    position_.store(check_->Counts().next_sequence, std::memory_order_release);
    if (!wav_open_) continue;
    // Silence goes in ahead of the datagram's own samples, which the next test appends: a gap of 3
    // at 480 frames gives 1440 silent frames first. A gap of 5000 gives only 1000 datagrams'
    // worth.
    if (kind == DatagramKind::kAfterGap)
      for (std::uint64_t i = 0; i < std::min(gap, kMaxSilentDatagrams); ++i) wav_.Append(nullptr, datagram.frames);
    if (kind == DatagramKind::kInOrder || kind == DatagramKind::kAfterGap || kind == DatagramKind::kRestart)
      wav_.Append(datagram.samples.data(), datagram.samples.size());
  }
}
