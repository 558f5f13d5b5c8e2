/*
 * Shares one task between the waiting caller and the event's callable, which runs the work, sets
 * the flag under the mutex and then wakes the caller.
 */
#include "host/file_event_relay.h"

#include <condition_variable>
#include <mutex>

namespace {

struct CRelayTask {
  std::function<void()> work;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

}  // namespace

bool RunOnManualEventThread(const ManualEventFactory& factory, std::function<void()> work,
                            std::chrono::nanoseconds timeout) {
  auto task = std::make_shared<CRelayTask>();
  task->work = std::move(work);
  std::unique_ptr<CManualEvent> event = factory([task]() {
    {
      std::lock_guard<std::mutex> lock(task->mutex);
      task->work();
      task->done = true;
    }
    task->finished.notify_all();
  });
  if (!event) {
    // No event thread to hand the work to: it runs here.
    task->work();
    return true;
  }
  event->Set();
  bool done;
  {
    std::unique_lock<std::mutex> lock(task->mutex);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate covers work that finished before this wait began, whose notification nobody
    // received, and spurious wakeups; at the deadline its last value is the result.
    done = task->finished.wait_until(lock, deadline, [&task] { return task->done; });
  }
  event.reset();
  return done;
}
