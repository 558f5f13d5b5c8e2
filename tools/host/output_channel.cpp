#include "output_channel.h"

#include <memory>
#include <optional>
#include <utility>

OutputChannel::OutputChannel(std::string thread_name, Seams seams)
    : seams_(std::move(seams)), errand_(std::move(thread_name)) {}

OutputChannel::Written OutputChannel::Write(std::string_view text) {
  Written written = Written::kAll;
  {
    std::lock_guard<std::mutex> lock(writers_);
    if (failure_.load() != 0) return Written::kFailed;
    if (cut_short_.load()) return Written::kDropped;
    if (text.empty()) return Written::kAll;
    // The text and the result belong to the errand as much as to this call: a write
    // given up on goes on after this call returned.
    struct Job {
      std::string text;
      int error = 0;
    };
    auto job = std::make_shared<Job>();
    job->text.assign(text);
    errand_.Start(
        [job, write = seams_.write] { job->error = write(job->text.data(), job->text.size()); });
    // The grace counts from the first look that saw the stop: from the stop itself, or
    // from the start of a write that began after it.
    std::optional<Clock::time_point> deadline;
    const bool returned = errand_.Wait([this, &deadline] {
      if (!seams_.stopped()) return false;
      const Clock::time_point now = seams_.now();
      if (!deadline) deadline = now + kStopGrace;
      return now >= *deadline;
    });
    if (returned && job->error == 0) return Written::kAll;
    if (returned) {
      failure_.store(job->error);
      return Written::kFailed;
    }
    cut_short_.store(true);
    written = Written::kCutShort;
  }
  // Without the lock: the note may go to the other stream, whose own writer may be
  // giving that one up at the same moment.
  if (on_cut_short) on_cut_short();
  return written;
}
