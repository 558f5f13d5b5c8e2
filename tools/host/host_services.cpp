/*
 * Fills the table of C functions through which the plug-in gets timers, manual events and folder
 * watches from the host. A create call gets the HostServices pointer as its host handle and
 * returns an object as an untyped pointer; later calls get only that pointer and reach the host
 * through the services pointer stored in it. Timers and events each run a loop on a thread of
 * their own, steered by fields under the object's mutex and woken through its condition variable.
 * Deleting one sets quit, wakes the loop and joins the thread. The live counters rise on a
 * successful create and fall at the start of a delete.
 */
#include "host_services.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "host_log.h"
#include "no_throw.h"
#include "tool_platform.h"
#include "utf16.h"

namespace {

// The table's version: below 6, so the plug-in never reaches for +0x160 or +0x168.
constexpr std::uint8_t kTableVersion = 5;

HostServices* Services(void* host) { return static_cast<HostServices*>(host); }

// A timer: its own thread waits for the next period, or for a start, stop or delete.
struct Timer {
  Timer(HostServices* s, HostTimerCallback cb, void* c) : services(s), callback(cb), context(c) {}
  HostServices* services;
  HostTimerCallback callback;
  void* context;
  std::mutex mutex;
  std::condition_variable wake;
  bool running = false, quit = false;
  std::chrono::milliseconds period{10};
  std::uint64_t generation = 0;  // bumped by start/stop so a waiting tick starts over
  std::thread thread;

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!quit) {
      // A new timer is idle: no tick comes before TimerStart sets running.
      if (!running) {
        wake.wait(lock);
        continue;
      }
      // The wait is counted from the end of the last callback, so ticks do not pile up behind a
      // slow one: with a period of 10 ms and a callback of 4 ms, they come about 14 ms apart.
      const auto due = std::chrono::steady_clock::now() + period;
      const std::uint64_t seen = generation;
      // The generation shows a stop and restart that both happened during this wait: running is
      // true again by then, but the number has moved on by 2, so the old due time is dropped.
      wake.wait_until(lock, due, [&] { return quit || generation != seen; });
      if (quit || generation != seen) continue;
      // The mutex is not recursive, so it is released here to let the callback start, stop or
      // query its own timer.
      lock.unlock();
      callback(context);
      lock.lock();
    }
  }
};

// Sets are counted, not merged: three sets during one callback lead to three more calls, one after
// another.
struct Event {
  Event(HostServices* s, HostManualEventCallback cb, void* c) : services(s), callback(cb), context(c) {}
  HostServices* services;
  HostManualEventCallback callback;
  void* context;
  std::mutex mutex;
  std::condition_variable wake;
  std::uint64_t pending = 0;
  bool quit = false;
  std::thread thread;

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return quit || pending > 0; });
      // Quit is looked at before the count, so sets still pending at a delete are dropped.
      if (quit) return;
      --pending;
      lock.unlock();
      callback(context);  // once per set
      lock.lock();
    }
  }
};

struct Watch {
  HostServices* services;
  hostplat::DirectoryWatch watch;
};

// A timer or event: its thread starts at once and runs its Run loop; `live` counts it.
// No thread (the system may refuse one) gives no object: the plug-in reports that.
template <typename T, typename Callback>
void* StartObject(void* host, Callback cb, void* context, std::atomic<int>& live) {
  if (!cb) return nullptr;
  return CallOrFail<void*>(nullptr, [&]() -> void* {
    auto object = std::make_unique<T>(Services(host), cb, context);
    // The thread gets a bare pointer while the unique_ptr still owns the object: if the thread
    // cannot start, the object is freed, the counter stays untouched and the caller gets null.
    object->thread = std::thread([p = object.get()] { RunGuarded([p] { p->Run(); }); });
    ++live;
    return object.release();
  });
}

// Ends an object's thread and deletes it. A delete from the object's own callback
// cannot join its own thread: the thread is let go and ends after the callback returns
// (the object then stays allocated).
template <typename T>
void EndObject(void* pointer, std::atomic<int> HostServices::*live) {
  auto* object = static_cast<T*>(pointer);
  if (!object) return;
  --(object->services->*live);
  {
    std::lock_guard<std::mutex> lock(object->mutex);
    object->quit = true;
  }
  object->wake.notify_all();
  if (object->thread.get_id() == std::this_thread::get_id()) {
    object->thread.detach();
    return;
  }
  // After the join no callback of this object is running or can still come, so the plug-in may
  // then free its context.
  if (object->thread.joinable()) object->thread.join();
  delete object;
}

extern "C" {

int HostSignal(void* host, int value) {
  Services(host)->last_signal_ = value;
  HostLogLine(7, ("host: signal " + std::to_string(value)).c_str());
  return 1;
}

int HostSetState(void* host, int value) {
  Services(host)->last_state_ = value;
  HostLogLine(7, ("host: state " + std::to_string(value)).c_str());
  return 1;
}

void* TimerCreate(void* host, std::uint8_t /*flag*/, HostTimerCallback cb, void* context) {
  return StartObject<Timer>(host, cb, context, Services(host)->live_timers_);
}

void TimerDelete(void* object) { EndObject<Timer>(object, &HostServices::live_timers_); }

int TimerStart(void* object, int period_ms) {
  auto* timer = static_cast<Timer*>(object);
  if (!timer) return 0;
  {
    std::lock_guard<std::mutex> lock(timer->mutex);
    // Zero or a negative period becomes 1 ms; without this the due time would already have passed
    // and the loop would tick without a pause.
    timer->period = std::chrono::milliseconds(period_ms > 0 ? period_ms : 1);
    timer->running = true;
    ++timer->generation;
  }
  timer->wake.notify_all();
  return 1;
}

// Does not wait for a callback already under way, which may still be running when this returns.
int TimerStop(void* object) {
  auto* timer = static_cast<Timer*>(object);
  if (!timer) return 0;
  {
    std::lock_guard<std::mutex> lock(timer->mutex);
    timer->running = false;
    ++timer->generation;
  }
  timer->wake.notify_all();
  return 1;
}

int TimerQuery(void* object, int, void*) {
  auto* timer = static_cast<Timer*>(object);
  if (!timer) return 0;
  std::lock_guard<std::mutex> lock(timer->mutex);
  return timer->running ? 1 : 0;
}

void* EventCreate(void* host, HostManualEventCallback cb, void* context) {
  return StartObject<Event>(host, cb, context, Services(host)->live_events_);
}

void EventDelete(void* object) { EndObject<Event>(object, &HostServices::live_events_); }

int EventSet(void* object) {
  auto* event = static_cast<Event*>(object);
  if (!event) return 0;
  {
    std::lock_guard<std::mutex> lock(event->mutex);
    ++event->pending;
  }
  event->wake.notify_all();
  return 1;
}

int EventQuery(void* object, int, void*) {
  auto* event = static_cast<Event*>(object);
  if (!event) return 0;
  std::lock_guard<std::mutex> lock(event->mutex);
  // A set whose callback has begun is no longer counted, so this answers 0 during the last
  // callback.
  return event->pending > 0 ? 1 : 0;
}

// HTTP is not offered: no request object, and a send completes at once as failed.
void* HttpCreate(void*) { return nullptr; }
void HttpDelete(void*) {}
int HttpSetOption(void*, int) { return 0; }
int HttpSend(void*, const char*, const char*, const char* const*, HostHttpBoolCallback cb, void* context) {
  // The callback runs on the caller's thread, before this function returns.
  if (cb) cb(context, 0, 0, nullptr, nullptr, 0, "HTTP requests are not supported by this host");
  return 0;
}

void* WatchCreate(void* host, const PluginWChar* directory, std::uint8_t recursive,
                  HostFileChangeCallback cb, void* context) {
  if (!cb || !directory) return nullptr;
  return CallOrFail<void*>(nullptr, [&]() -> void* {
    auto watch = std::make_unique<Watch>();
    watch->services = Services(host);
    const std::string folder = Utf8FromUtf16(directory);
    // The callback and context are captured by value because the watch uses them after this
    // function has returned. The UTF-16 path lives only for the duration of the call.
    const bool started = watch->watch.Start(folder, recursive != 0, [cb, context](int kind, const std::string& path) {
      const PluginWString wide = Utf16FromUtf8(path);
      cb(context, kind, wide.c_str());
    });
    if (!started) {
      HostLogLine(3, ("host: cannot watch " + folder).c_str());
      return nullptr;
    }
    ++Services(host)->live_watches_;
    return watch.release();
  });
}

void WatchDelete(void* object) {
  auto* watch = static_cast<Watch*>(object);
  if (!watch) return;
  --watch->services->live_watches_;
  delete watch;  // stops the watching thread first
}

}  // extern "C"

}  // namespace

// Entries not assigned here stay null, since the table is value-initialized.
HostServices::HostServices() {
  table_.version = kTableVersion;
  table_.signal = HostSignal;
  table_.set_state = HostSetState;
  table_.timer_create = TimerCreate;
  table_.timer_delete = TimerDelete;
  table_.timer_start = TimerStart;
  table_.timer_query = TimerQuery;
  table_.timer_stop = TimerStop;
  table_.event_create = EventCreate;
  table_.event_delete = EventDelete;
  table_.event_set = EventSet;
  table_.event_query = EventQuery;
  table_.http_create = HttpCreate;
  table_.http_delete = HttpDelete;
  table_.http_set_option = HttpSetOption;
  table_.http_send = HttpSend;
  table_.fs_watch_delete = WatchDelete;
  table_.fs_watch_create_ex = WatchCreate;
}
