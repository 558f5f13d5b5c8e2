/*
 * Bounds waits in tests: a condition is polled, while work that may block runs on a second thread
 * and is prodded loose once its deadline has passed.
 */
#include "support/hang_guard.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool HoldsWithin(std::chrono::seconds deadline, const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // The condition is looked at before the clock, so it is tried at least once, even with a
  // deadline of 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool FinishesWithin(std::chrono::seconds deadline, const std::function<void()>& work,
                    const std::function<void()>& unblock) {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  // The worker uses this function's locals by reference, so the function may return only after the
  // join.
  std::thread worker([&] {
    work();
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    done_changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex);
  const bool in_time = done_changed.wait_for(lock, deadline, [&] { return done; });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done) {
    // Let go during `unblock`, since the worker needs the mutex to report that it is done.
    lock.unlock();
    unblock();
    lock.lock();
    done_changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; });
    if (!done && std::chrono::steady_clock::now() > give_up) {
      std::fprintf(stderr, "FinishesWithin: the work still hangs after it was unblocked\n");
      std::abort();
    }
  }
  lock.unlock();
  worker.join();
  // Still false when the work ended only after being unblocked.
  return in_time;
}

#ifndef _WIN32
bool MakeFifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0666) == 0; }

void ReleaseFifoOpeners(const std::filesystem::path& path) {
  static int reader = -1;
  if (reader >= 0) ::close(reader);
  // Opened first: a non-blocking open for reading succeeds without a writer, whereas the one for
  // writing below fails while the FIFO has no reader.
  reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
}
#else
void ReleaseFifoOpeners(const std::filesystem::path&) {}
#endif
