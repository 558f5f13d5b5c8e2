#include "errand_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "no_throw.h"
#include "tool_platform.h"

namespace {

// How often a wait asks whether to give up. A stop is noticed that much later at most;
// an errand that returns ends the wait at once.
constexpr std::chrono::milliseconds kLookInterval{50};

}  // namespace

// What the thread shares with its owner; whichever of them is last frees it.
struct ErrandThread::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> errand;  // handed over, not yet taken by the thread
  bool running = false;          // handed over and not yet returned
  bool started = false;          // the thread runs
  bool quit = false;             // the owner went: end after the errand in hand

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return errand || quit; });
      if (!errand) return;
      std::function<void()> next = std::exchange(errand, nullptr);
      lock.unlock();
      next();
      next = nullptr;  // what it owns goes before the owner learns that it returned
      lock.lock();
      running = false;
      changed.notify_all();
    }
  }
};

ErrandThread::ErrandThread(std::string name)
    : shared_(std::make_shared<Shared>()), name_(std::move(name)) {}

ErrandThread::~ErrandThread() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->quit = true;
  shared_->changed.notify_all();
}

void ErrandThread::Start(std::function<void()> errand) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->errand = std::move(errand);
  shared_->running = true;
  if (!shared_->started) {
    shared_->started = true;
    lock.unlock();
    std::thread([shared = shared_, name = name_] {
      // A thread that a tool started before it installed its stop handling, or one
      // started without it, must not take a stop signal either.
      hostplat::KeepStopSignalsAway();
      hostplat::NameThisThread(name.c_str());
      RunGuarded([&shared] { shared->Run(); });
    }).detach();
    return;
  }
  shared_->changed.notify_all();
}

bool ErrandThread::Wait(const std::function<bool()>& give_up) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  while (shared_->running) {
    lock.unlock();
    const bool stop_waiting = give_up();
    lock.lock();
    if (!shared_->running) break;
    if (stop_waiting) return false;
    shared_->changed.wait_for(lock, kLookInterval, [this] { return !shared_->running; });
  }
  return true;
}
