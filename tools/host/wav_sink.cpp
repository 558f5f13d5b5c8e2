#include "wav_sink.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include "no_throw.h"
#include "tool_platform.h"

namespace {

// The most the writer takes out of the buffer at a time (64 KiB, what WavWriter hands
// to the system at once), so that a slow reader's progress shows in steps that small.
constexpr std::size_t kPieceSamples = 32 * 1024;
// How often the wait at the end looks at the clock and the stop.
constexpr std::chrono::milliseconds kPoll{10};

// "21.8 s of audio"
std::string OfAudio(std::uint64_t samples) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f s of audio", static_cast<double>(samples) / WavSink::kSampleRate);
  return text;
}

// "; 2.5 s of audio not written", or nothing when no sample was lost.
std::string NotWritten(std::uint64_t samples) {
  return samples == 0 ? "" : "; " + OfAudio(samples) + " not written";
}

}  // namespace

struct WavSink::Shared {
  Shared(WavClock clock, std::size_t buffer_samples) : now(std::move(clock)), capacity(buffer_samples) {}

  const WavClock now;
  const std::size_t capacity;  // of the ring, in samples
  std::string path;
  // Set before the writer starts, then the writer's alone.
  hostplat::OutputFile file;  // open, or still to be opened by the writer (a FIFO)
  std::unique_ptr<std::int16_t[]> ring;

  mutable std::mutex mutex;  // everything below; never held while the file is written
  std::condition_variable changed;  // samples came, the end was asked for, the writer moved
  std::size_t head = 0;        // the oldest sample in the ring
  std::size_t held = 0;        // samples in the ring
  std::uint64_t handed = 0;    // samples that found room
  std::uint64_t left_out = 0;  // samples that found none
  std::uint64_t taken = 0;     // samples the writer took out of the ring
  std::uint64_t in_file = 0;   // samples the system took
  bool opened = false;         // the writer's open is over (done or failed)
  bool ending = false;         // no more samples come
  bool done = false;           // the writer closed the file and ended
  bool given_up = false;       // Finish stopped waiting for the writer
  std::string error;           // the system's text for a failed open or write
};

WavSink::WavSink(WavClock now, std::size_t buffer_samples)
    : shared_(std::make_shared<Shared>(std::move(now), buffer_samples)) {}

WavSink::~WavSink() { Finish([] { return true; }); }

bool WavSink::Start(const std::string& path, std::string& error) {
  Shared& s = *shared_;
  s.path = path;
  errno = 0;
  const hostplat::OutputFile::Opened opened = s.file.OpenNow(path);
  if (opened == hostplat::OutputFile::Opened::kFailed) {
    error = "cannot write " + path + ": " + std::generic_category().message(errno);
    return false;
  }
  is_stdout_ = opened == hostplat::OutputFile::Opened::kOpen && s.file.IsStandardOutput();
  // Left uninitialised: only the pages the audio reaches are ever touched.
  s.ring.reset(new std::int16_t[s.capacity]);
  thread_ = std::thread([shared = shared_] { RunGuarded([&shared] { WriteLoop(shared); }); });
  return true;
}

void WavSink::WriteLoop(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  // The open of a FIFO waits for a reader, and a write for room: a stop signal breaks
  // off neither; the tool's other threads take it.
  hostplat::KeepStopSignalsAway();
  hostplat::NameThisThread("qrnl-wav");
  WavWriter writer(s.now);
  bool ok = s.file.IsOpen() ? writer.Open(std::move(s.file), kSampleRate) : writer.Open(s.path, kSampleRate);
  std::unique_lock<std::mutex> lock(s.mutex);
  s.opened = true;
  if (!ok) s.error = writer.Error();
  s.changed.notify_all();
  while (ok) {
    s.changed.wait(lock, [&s] { return s.held > 0 || s.ending; });
    if (s.held == 0) break;
    const std::size_t count = std::min({s.held, s.capacity - s.head, kPieceSamples});
    const std::int16_t* piece = &s.ring[s.head];
    // The producer writes only where the ring is free, never into this piece.
    lock.unlock();
    ok = writer.Append(piece, count);
    lock.lock();
    s.head = (s.head + count) % s.capacity;
    s.held -= count;
    s.taken += count;
    s.in_file = writer.WrittenBytes() / 2;
    if (!ok) s.error = writer.Error();
    s.changed.notify_all();
  }
  lock.unlock();
  const bool closed = writer.Close();
  lock.lock();
  if (!closed && s.error.empty()) s.error = writer.Error();
  s.in_file = writer.WrittenBytes() / 2;
  s.done = true;
  s.changed.notify_all();
}

bool WavSink::Append(const std::int16_t* samples, std::size_t count) {
  Shared& s = *shared_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.ring || s.ending || !s.error.empty()) return false;
    // A datagram goes whole or not at all.
    if (count > s.capacity - s.held) {
      s.left_out += count;
      return false;
    }
    std::size_t at = (s.head + s.held) % s.capacity;
    for (std::size_t done = 0; done < count;) {
      const std::size_t n = std::min(count - done, s.capacity - at);
      if (samples)
        std::memcpy(&s.ring[at], samples + done, n * sizeof(std::int16_t));
      else
        std::fill_n(&s.ring[at], n, std::int16_t{0});
      done += n;
      at = (at + n) % s.capacity;
    }
    s.held += count;
    s.handed += count;
  }
  s.changed.notify_all();
  return true;
}

std::size_t WavSink::Held() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->held;
}

std::uint64_t WavSink::Taken() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->taken;
}

bool WavSink::Finish(const std::function<bool()>& hurry) {
  if (finished_ || !thread_.joinable()) return finished_ok_;
  Shared& s = *shared_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.ending = true;
  s.changed.notify_all();
  std::uint64_t progress = s.taken;
  auto moved = s.now();
  std::optional<std::chrono::steady_clock::time_point> hurried;
  while (!s.done) {
    const auto now = s.now();
    if (s.taken != progress) {
      progress = s.taken;
      moved = now;
    }
    if (!hurried && hurry && hurry()) hurried = now;
    if (now - moved >= kPatience || (hurried && now - *hurried >= kPatience)) break;
    s.changed.wait_for(lock, kPoll);
  }
  finished_ = true;
  s.given_up = !s.done;
  finished_ok_ = s.done && s.error.empty() && s.left_out == 0;
  lock.unlock();
  // A writer that still waits is never joined: it holds nothing anyone needs, and the
  // shared state stays with it.
  if (s.given_up)
    thread_.detach();
  else
    thread_.join();
  return finished_ok_;
}

bool WavSink::Failed() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return !shared_->error.empty();
}

std::string WavSink::Problem() const {
  const Shared& s = *shared_;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.error.empty()) return "write failed: " + s.error;
  if (s.given_up)
    return std::string("cut short: ") + (s.opened ? "its reader stopped reading" : "nobody opened it for reading") +
           NotWritten(s.handed + s.left_out - s.in_file);
  if (s.left_out > 0) return "cut short: its reader did not keep up" + NotWritten(s.left_out);
  return "";
}

std::optional<std::string> WavSink::NewProblem() {
  const Shared& s = *shared_;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.error.empty()) {
    if (failure_told_) return std::nullopt;
    failure_told_ = true;
    return "cannot write " + s.path + ": " + s.error;
  }
  if (s.left_out == 0 || left_out_told_) return std::nullopt;
  left_out_told_ = true;
  return s.path + " is cut short: its reader does not keep up, and the audio that finds no room in its " +
         OfAudio(s.capacity) + " buffer is left out";
}
