/*
 * Plays a plugin host for tests: it offers a table of function entries, records the calls made
 * through them as lines of text, and fires the callbacks it was handed when a test asks. The
 * entries set up by Fill create, use and delete Objects, which objects_ owns under mutex_. A timer
 * or manual event has a thread that sits in Object::Run and is steered through counters under the
 * object's own mutex; file, HTTP and socket callbacks run on a short-lived thread that is waited
 * for. Where both locks are held, mutex_ is taken first.
 */
#include "support/fake_host_services.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "host/boundary_text.h"

using AnyCallback = FakeHostServices::AnyCallback;

// One thing created through the table. NewObject sets owner, id and kind before the object can be
// found by others; the counters and flags below belong to the object's own mutex.
struct FakeHostServices::Object {
  FakeHostServices* owner;
  int id;
  std::size_t kind;  // the offset of the entry that created it
  AnyCallback callback = nullptr;
  // The error callback of a listening server; the two listen entries set it.
  AnyCallback callback2 = nullptr;
  void* context = nullptr;

  // Timers and manual events: a thread of their own.
  std::mutex mutex;
  // Serves both directions: the object's thread waits on it for work, and test threads wait on it
  // for results. With such different waiters, changes are announced by notify_all.
  std::condition_variable cv;
  bool started = false;
  bool quit = false;
  // True while Run has a callback out without the lock. By then `requested` has already gone down,
  // so a look at that counter alone would take the object for idle.
  bool busy = false;
  int requested = 0;
  // Callbacks that Run has finished; ticks fired aside are not counted.
  int fired = 0;
  // Points at the caller's function, which stays alive because RunOnThreadOf waits until this is
  // null again.
  const std::function<void()>* chore = nullptr;  // work a test wants done on this thread
  std::thread thread;
  // Ticks fired aside (TickAside), each on a thread of its own, and how many still run.
  std::vector<std::thread> aside;
  int aside_running = 0;

  // Tells whether the thread has something to do. Kind 0x48 is a timer: only a started one runs
  // freely, while an event needs a request for each callback.
  bool Ready() const {
    return quit || chore || requested > 0 || (kind == 0x48 && started && owner->FreeRunning());
  }

  // The loop of the object's thread. Quitting comes first, so requests still open at a delete are
  // dropped, and a chore goes before a tick.
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      cv.wait(lock, [this] { return Ready(); });
      if (quit) return;
      if (chore) {
        lock.unlock();
        (*chore)();
        lock.lock();
        // Cleared only after the work has run, since this is what RunOnThreadOf takes as the sign
        // of completion.
        chore = nullptr;
        cv.notify_all();
        continue;
      }
      // A free-running tick has no request behind it, so the counter may already be 0 here.
      if (requested > 0) --requested;
      busy = true;
      // The callback runs without the lock, so it can call entries on its own object, such as
      // setting the event again, without a deadlock.
      lock.unlock();
      reinterpret_cast<void (*)(void*)>(callback)(context);
      lock.lock();
      busy = false;
      ++fired;
      cv.notify_all();
      if (requested == 0 && !quit) {
        // Free-running timers give the other threads a turn between ticks.
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
      }
    }
  }
};

namespace {

FakeHostServices* Host(void* handle) { return static_cast<FakeHostServices*>(handle); }
FakeHostServices::Object* Obj(void* object) { return static_cast<FakeHostServices::Object*>(object); }

std::string Hex(std::size_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "+0x%zx", offset);
  return text;
}

std::string Text(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

std::string Wide(const PluginWChar* text) {
  if (!text) return "null";
  const std::u8string utf8 = BoundaryTextToPath(text).u8string();
  return "\"" + std::string(utf8.begin(), utf8.end()) + "\"";
}

// Pointers a test passes through: null, or the text they point at.
std::string Pointer(void* data) { return data ? Text(static_cast<const char*>(data)) : "null"; }

// Reads up to the null pointer that ends the array: {"a", "b", null} becomes ["a","b"] with the
// quotes kept.
std::string TextArray(const char* const* texts) {
  if (!texts) return "null";
  std::string out = "[";
  for (const char* const* t = texts; *t; ++t) out += (t == texts ? "" : ",") + Text(*t);
  return out + "]";
}

// Timers and events: the object's thread starts at creation.
void* CreateThreaded(void* handle, std::size_t offset, const std::string& args,
                     AnyCallback callback, void* context) {
  // NewObject gives null for an entry set to fail; the record then ends in "-> null", no thread
  // starts and the caller gets the null.
  FakeHostServices::Object* object = Host(handle)->NewObject(offset, callback, context);
  Host(handle)->Record(Hex(offset) + args + " -> " + Host(handle)->Name(object));
  if (object) object->thread = std::thread([object] { object->Run(); });
  return object;
}

// For objects without a thread; their callbacks run only when a test calls a method such as
// Notify, Accept or SocketEvent.
void* CreatePlain(void* handle, std::size_t offset, const std::string& args = "",
                  AnyCallback callback = nullptr, void* context = nullptr) {
  FakeHostServices::Object* object = Host(handle)->NewObject(offset, callback, context);
  Host(handle)->Record(Hex(offset) + args + " -> " + Host(handle)->Name(object));
  return object;
}

// A host that does not check would crash on a null object, so one that reaches an entry
// fails the test; the call is still recorded, with the fake made last.
FakeHostServices* g_current = nullptr;

FakeHostServices* OwnerOf(void* object) { return object ? Obj(object)->owner : g_current; }

// Writes the offset, the object and then the arguments: starting timer 3 with period 16 gives
// "+0x58 #3 16".
void RecordOn(void* object, std::size_t offset, const std::string& args = "") {
  if (!object) ADD_FAILURE() << "host entry " << Hex(offset) << " called with a null object";
  OwnerOf(object)->Record(Hex(offset) + " " + OwnerOf(object)->Name(object) + args);
}

void Delete(void* object, std::size_t offset) {
  // Recorded before the delete, while Name can still find the object's number; afterwards it would
  // read "#?".
  RecordOn(object, offset);
  OwnerOf(object)->DeleteObject(object);
}

// Lets callbacks of different signatures share one field type. The result is only for storing: it
// has to be cast back before a call.
template <typename F>
AnyCallback Any(F f) {
  return reinterpret_cast<AnyCallback>(f);
}

// Each entry writes its own offset into the record, and the create entries also use it as the
// object's kind. These numbers must agree with the ones the constructor copies to, and with the
// kinds that LiveObjects is asked for.
void Fill(HostServicesTable& t) {
  t.signal = [](void* h, int v) {
    Host(h)->Record("+0x38 " + std::to_string(v));
    return 0;
  };
  t.set_state = [](void* h, int v) {
    Host(h)->Record("+0x40 " + std::to_string(v));
    return 0;
  };
  t.timer_create = [](void* h, uint8_t flag, HostTimerCallback cb, void* ctx) {
    return CreateThreaded(h, 0x48, " " + std::to_string(flag), Any(cb), ctx);
  };
  t.timer_delete = [](void* o) { Delete(o, 0x50); };
  t.timer_start = [](void* o, int period) {
    RecordOn(o, 0x58, " " + std::to_string(period));
    if (o) {
      std::lock_guard<std::mutex> lock(Obj(o)->mutex);
      Obj(o)->started = true;
      // When timers run freely, starting one makes Ready true, so its sleeping thread has to be
      // woken.
      Obj(o)->cv.notify_all();
    }
    return 0;
  };
  t.timer_query = [](void* o, int what, void* data) {
    RecordOn(o, 0x60, " " + std::to_string(what) + " " + Pointer(data));
    return 7;
  };
  t.timer_stop = [](void* o) {
    RecordOn(o, 0x68);
    if (o) {
      std::lock_guard<std::mutex> lock(Obj(o)->mutex);
      // Only stops new ticks. One already requested or running still completes, and nothing here
      // waits for it; deleting the timer does wait for a running one.
      Obj(o)->started = false;
    }
    return 0;
  };
  t.event_create = [](void* h, HostManualEventCallback cb, void* ctx) {
    return CreateThreaded(h, 0x70, "", Any(cb), ctx);
  };
  t.event_delete = [](void* o) { Delete(o, 0x78); };
  t.event_set = [](void* o) {
    RecordOn(o, 0x80);
    if (!o) return 0;
    std::lock_guard<std::mutex> lock(Obj(o)->mutex);
    // Sets are counted, not merged: three sets before the thread wakes lead to three callbacks.
    ++Obj(o)->requested;
    Obj(o)->cv.notify_all();
    return 0;
  };
  t.event_query = [](void* o, int what, void* data) {
    RecordOn(o, 0x88, " " + std::to_string(what) + " " + Pointer(data));
    return 0;
  };
  t.http_create = [](void* h) { return CreatePlain(h, 0x90); };
  t.http_delete = [](void* o) { Delete(o, 0x98); };
  t.http_set_option = [](void* o, int v) {
    RecordOn(o, 0xa0, " " + std::to_string(v));
    return 0;
  };
  t.http_send = [](void* o, const char* m, const char* u, const char* const* hs, HostHttpBoolCallback cb,
                   void* ctx) {
    RecordOn(o, 0xa8, " " + Text(m) + " " + Text(u) + " " + TextArray(hs));
    // The callback is only queued; it runs when the test calls CompleteHttp.
    OwnerOf(o)->PushHttp({Any(cb), ctx});
    return 0;
  };
  t.fs_watch_create = [](void* h, const PluginWChar* dir, HostFileChangeCallback cb,
                                 void* ctx) {
    return CreatePlain(h, 0xb0, " " + Wide(dir), Any(cb), ctx);
  };
  t.fs_watch_delete = [](void* o) { Delete(o, 0xb8); };
  t.fs_watch_create_ex = [](void* h, const PluginWChar* dir, uint8_t recursive,
                       HostFileChangeCallback cb, void* ctx) {
    return CreatePlain(h, 0xc0, " " + Wide(dir) + " " + std::to_string(recursive), Any(cb), ctx);
  };
  t.fileread_create = [](void* h) { return CreatePlain(h, 0xc8); };
  t.fileread_delete = [](void* o) { Delete(o, 0xd0); };
  t.fileread_read = [](void* o, const char* path, HostFileReadCallback cb, void* ctx) {
    RecordOn(o, 0xd8, " " + Text(path));
    OwnerOf(o)->PushRead({Any(cb), ctx});
    return 0;
  };
  t.fileread_set_texts = [](void* o, const char* a, const char* b) {
    RecordOn(o, 0xe0, " " + Text(a) + " " + Text(b));
    return 0;
  };
  t.tcp_create = [](void* h) { return CreatePlain(h, 0xe8); };
  t.tcp_delete = [](void* o) { Delete(o, 0xf0); };
  t.tcp_query = [](void* o) {
    RecordOn(o, 0xf8);
    return 1;
  };
  t.tcp_listen_address = [](void* o, const void* address, int length,
                            HostServerAcceptCallback accept, HostServerErrorCallback error,
                            void* ctx) {
    RecordOn(o, 0x100, " " + std::to_string(length));
    OwnerOf(o)->SetAddress(address, length);
    if (o) {
      Obj(o)->callback = Any(accept);
      Obj(o)->callback2 = Any(error);
      Obj(o)->context = ctx;
    }
    return 1;
  };
  t.tcp_forward = [](void* o, int operation, void* data) -> int64_t {
    RecordOn(o, 0x108, " " + std::to_string(operation) + " " + Pointer(data));
    return operation + 1;
  };
  t.evsock_create = [](void* h) { return CreatePlain(h, 0x110); };
  t.evsock_delete = [](void* o) { Delete(o, 0x118); };
  t.evsock_query = [](void* o) {
    RecordOn(o, 0x120);
    return 1;
  };
  t.evsock_open = [](void* o, uint64_t value, int mode, HostEventSocketCallback cb, void* ctx) {
    RecordOn(o, 0x128, " " + std::to_string(value) + " " + std::to_string(mode));
    if (o) {
      Obj(o)->callback = Any(cb);
      Obj(o)->context = ctx;
    }
    return 0;
  };
  t.evsock_send = [](void* o, const void*, size_t length) -> int64_t {
    RecordOn(o, 0x130, " " + std::to_string(length));
    // Reports the whole length as sent; the bytes themselves are not kept.
    return static_cast<int64_t>(length);
  };
  t.evsock_forward = [](void* o, int operation, void* data) -> int64_t {
    RecordOn(o, 0x138, " " + std::to_string(operation) + " " + Pointer(data));
    return operation * 2;
  };
  t.http_set_text_options = [](void* o, const char* a, const char* b) {
    RecordOn(o, 0x140, " " + Text(a) + " " + Text(b));
    return 0;
  };
  t.tcp_listen = [](void* o, int port, int flags, const char* const* addresses,
                    HostServerAcceptCallback accept, HostServerErrorCallback error, void* ctx) {
    RecordOn(o, 0x148, " " + std::to_string(port) + " " + std::to_string(flags) + " " +
                           TextArray(addresses));
    if (o) {
      Obj(o)->callback = Any(accept);
      Obj(o)->callback2 = Any(error);
      Obj(o)->context = ctx;
    }
    return 1;
  };
  t.http_close = [](void* o) {
    RecordOn(o, 0x150);
    return 0;
  };
  t.http_send_state = [](void* o, const char* m, const char* u, const char* const* hs,
                         HostHttpStateCallback cb, void* ctx) {
    RecordOn(o, 0x160, " " + Text(m) + " " + Text(u) + " " + TextArray(hs));
    OwnerOf(o)->PushHttp({Any(cb), ctx});
    return 0;
  };
  t.fileread_set_flag = [](void* o, uint8_t flag) {
    RecordOn(o, 0x168, " " + std::to_string(flag));
    return 0;
  };
}

// Runs `work` on a thread of its own, as a host runs its callbacks, and waits for it.
template <typename Work>
void OnHostThread(Work work) {
  // Joining at once keeps the references captured by `work` valid and makes the callback's effects
  // visible to the test when this returns.
  std::thread thread(work);
  thread.join();
}

}  // namespace

FakeHostServices::FakeHostServices(std::uint8_t version) {
  // Built through a struct, then copied entry by entry to the offsets it must have:
  // a member at the wrong place in the header would land elsewhere than the code reads.
  HostServicesTable filled{};
  Fill(filled);
  // Places that no entry is copied to stay zero, such as the one at 0x158 between 0x150 and 0x160,
  // and so read as null.
  std::memset(raw_, 0, sizeof raw_);
  // Copies 8 bytes per entry, so function pointers must be 64 bits wide.
  const auto put = [&](std::size_t offset, const void* entry) { std::memcpy(raw_ + offset, entry, 8); };
  put(0x38, &filled.signal);
  put(0x40, &filled.set_state);
  put(0x48, &filled.timer_create);
  put(0x50, &filled.timer_delete);
  put(0x58, &filled.timer_start);
  put(0x60, &filled.timer_query);
  put(0x68, &filled.timer_stop);
  put(0x70, &filled.event_create);
  put(0x78, &filled.event_delete);
  put(0x80, &filled.event_set);
  put(0x88, &filled.event_query);
  put(0x90, &filled.http_create);
  put(0x98, &filled.http_delete);
  put(0xa0, &filled.http_set_option);
  put(0xa8, &filled.http_send);
  put(0xb0, &filled.fs_watch_create);
  put(0xb8, &filled.fs_watch_delete);
  put(0xc0, &filled.fs_watch_create_ex);
  put(0xc8, &filled.fileread_create);
  put(0xd0, &filled.fileread_delete);
  put(0xd8, &filled.fileread_read);
  put(0xe0, &filled.fileread_set_texts);
  put(0xe8, &filled.tcp_create);
  put(0xf0, &filled.tcp_delete);
  put(0xf8, &filled.tcp_query);
  put(0x100, &filled.tcp_listen_address);
  put(0x108, &filled.tcp_forward);
  put(0x110, &filled.evsock_create);
  put(0x118, &filled.evsock_delete);
  put(0x120, &filled.evsock_query);
  put(0x128, &filled.evsock_open);
  put(0x130, &filled.evsock_send);
  put(0x138, &filled.evsock_forward);
  put(0x140, &filled.http_set_text_options);
  put(0x148, &filled.tcp_listen);
  put(0x150, &filled.http_close);
  put(0x160, &filled.http_send_state);
  put(0x168, &filled.fileread_set_flag);
  raw_[4] = version;
  g_current = this;
}

FakeHostServices::~FakeHostServices() {
  // Objects the code under test leaked still have threads to end.
  std::vector<Object*> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, object] : objects_) left.push_back(object.get());
  }
  // Done after mutex_ is released, because DeleteObject takes it again and a std::mutex cannot be
  // locked twice by one thread.
  for (Object* object : left) DeleteObject(object);
  // A fake made later keeps its place when an older one goes first.
  if (g_current == this) g_current = nullptr;
}

const HostServicesTable* FakeHostServices::Table() const {
  return reinterpret_cast<const HostServicesTable*>(raw_);
}

// Clears the entry to null in the live table, so code that already holds the table pointer sees it
// missing too.
void FakeHostServices::Remove(std::size_t offset) { std::memset(raw_ + offset, 0, 8); }

void FakeHostServices::SetVersion(std::uint8_t version) { raw_[4] = version; }

// Makes each later create through this offset return null; objects that already exist are not
// touched.
void FakeHostServices::FailCreate(std::size_t offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  failing_.push_back(offset);
}

void FakeHostServices::Record(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(line));
}

std::vector<std::string> FakeHostServices::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void FakeHostServices::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

// Compares only the start of a line, so "+0x58 #1" also counts calls on #10; a blank after the
// number keeps them apart.
std::size_t FakeHostServices::Count(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  for (const std::string& call : calls_) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

FakeHostServices::Object* FakeHostServices::NewObject(std::size_t offset, AnyCallback callback,
                                                      void* context) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked before an id is drawn, so a failed create leaves no gap in the numbering.
  for (std::size_t failing : failing_)
    if (failing == offset) return nullptr;
  auto object = std::make_unique<Object>();
  object->owner = this;
  object->id = next_id_++;
  object->kind = offset;
  object->callback = callback;
  object->context = context;
  Object* raw = object.get();
  objects_[raw->id] = std::move(object);
  return raw;
}

// Compares addresses without reading through them; a pointer that matches no live object gives
// "#?".
std::string FakeHostServices::Name(void* object) {
  if (!object) return "null";
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [id, live] : objects_)
    if (live.get() == object) return "#" + std::to_string(id);
  return "#?";
}

// Takes the object out of objects_ first, then ends its threads. A pointer not found there is
// ignored. It must not be called from the object's own callback, because that thread would have to
// join itself.
void FakeHostServices::DeleteObject(void* object) {
  std::unique_ptr<Object> owned;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = objects_.begin(); it != objects_.end(); ++it) {
      if (it->second.get() == object) {
        owned = std::move(it->second);
        objects_.erase(it);
        break;
      }
    }
  }
  // From here mutex_ is free, which the joins below depend on: a callback in flight may still call
  // entries, and these need mutex_ to record.
  if (!owned) return;
  {
    std::lock_guard<std::mutex> lock(owned->mutex);
    owned->quit = true;
    owned->cv.notify_all();
  }
  // A callback in flight finishes before the delete returns, as a host's must: the
  // object's own thread and every tick fired aside.
  if (owned->thread.joinable()) owned->thread.join();
  // The list can be walked without the lock, as TickAside adds nothing once quit is set.
  for (std::thread& tick : owned->aside) tick.join();
}

// The pointers stay owned by objects_ and are good only until their object is deleted.
std::vector<FakeHostServices::Object*> FakeHostServices::LiveObjects(std::size_t offset) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Object*> found;
  for (auto& [id, object] : objects_)
    if (object->kind == offset) found.push_back(object.get());
  return found;
}

std::vector<int> FakeHostServices::Live(std::size_t offset) const {
  std::vector<int> ids;
  for (Object* object : LiveObjects(offset)) ids.push_back(object->id);
  return ids;
}

// The lock ends with the return, so the caller must see to it that the object is not deleted while
// the pointer is in use.
FakeHostServices::Object* FakeHostServices::Find(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.get();
}

bool FakeHostServices::Tick(int id) {
  Object* object = Find(id);
  if (!object) return false;
  std::unique_lock<std::mutex> lock(object->mutex);
  if (!object->started) return false;
  // Earlier requests are served first. With no callback running, 2 fired and 1 requested, the
  // target is 4: the waiting tick makes 3 and this one 4.
  const int target = object->fired + object->requested + 1;
  ++object->requested;
  object->cv.notify_all();
  object->cv.wait(lock, [&] { return object->fired >= target; });
  return true;
}

// Fires the timer's callback without waiting for it and apart from the object's thread, so ticks
// can overlap. False for an unknown, stopped or quitting timer.
bool FakeHostServices::TickAside(int id) {
  Object* object = Find(id);
  if (!object) return false;
  std::lock_guard<std::mutex> lock(object->mutex);
  if (!object->started || object->quit) return false;
  ++object->aside_running;
  object->aside.emplace_back([object] {
    reinterpret_cast<void (*)(void*)>(object->callback)(object->context);
    // Taken only after the callback, so a long tick does not block other users of the object.
    std::lock_guard<std::mutex> done(object->mutex);
    --object->aside_running;
    object->cv.notify_all();
  });
  return true;
}

// Waits until at most `still_running` ticks fired aside are left: with two out and one held back
// by the test, 1 waits for the other. False on a timeout or an unknown id.
bool FakeHostServices::WaitTicksAside(int id, int still_running,
                                      std::chrono::milliseconds deadline) {
  Object* object = Find(id);
  if (!object) return false;
  std::unique_lock<std::mutex> lock(object->mutex);
  return object->cv.wait_for(lock, deadline,
                             [&] { return object->aside_running <= still_running; });
}

// Needs the id of a live timer or event: an unknown id throws from at(), and an object without a
// thread would never take the chore. Called from that same thread it would wait for itself.
void FakeHostServices::RunOnThreadOf(int id, const std::function<void()>& work) {
  Object* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    object = objects_.at(id).get();
  }
  std::unique_lock<std::mutex> lock(object->mutex);
  object->chore = &work;
  object->cv.notify_all();
  object->cv.wait(lock, [&] { return object->chore == nullptr; });
}

void FakeHostServices::FreeRun(bool on) {
  free_run_.store(on);
  for (Object* object : LiveObjects(0x48)) {
    // Notifying under the lock closes the gap between a thread's check of Ready and its sleep,
    // where the new flag could otherwise go unnoticed.
    std::lock_guard<std::mutex> lock(object->mutex);
    object->cv.notify_all();
  }
}

// Returns once a pass over the manual events finds none with an open request or a running
// callback. Both locks are dropped between passes, so callbacks can record their calls and finish.
void FakeHostServices::WaitEvents() {
  for (;;) {
    bool idle = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [id, object] : objects_) {
        if (object->kind != 0x70) continue;
        std::lock_guard<std::mutex> object_lock(object->mutex);
        idle = idle && object->requested == 0 && !object->busy;
      }
    }
    if (idle) return;
    std::this_thread::yield();
  }
}

// Gives -1 for an id that is not live, which sets it apart from an object that has not fired yet.
int FakeHostServices::EventFires(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = objects_.find(id);
  if (it == objects_.end()) return -1;
  std::lock_guard<std::mutex> object_lock(it->second->mutex);
  return it->second->fired;
}

int FakeHostServices::TimerFires(int id) const { return EventFires(id); }

// Tells the watches of both create entries, one after another, and returns how many were told.
// Each kind is listed before its callbacks run, so a watch of the same kind added by one of them
// is not told this time.
int FakeHostServices::Notify(int kind, const PluginWChar* path) {
  int reported = 0;
  for (std::size_t offset : {std::size_t{0xb0}, std::size_t{0xc0}}) {
    for (Object* object : LiveObjects(offset)) {
      OnHostThread([&] {
        reinterpret_cast<HostFileChangeCallback>(object->callback)(object->context, kind, path);
      });
      ++reported;
    }
  }
  return reported;
}

void FakeHostServices::PushHttp(Pending pending) {
  std::lock_guard<std::mutex> lock(mutex_);
  http_.push_back(pending);
}

void FakeHostServices::PushRead(Pending pending) {
  std::lock_guard<std::mutex> lock(mutex_);
  reads_.push_back(pending);
}

std::size_t FakeHostServices::PendingHttp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return http_.size();
}

std::size_t FakeHostServices::PendingReads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reads_.size();
}

// Answers the oldest queued request, so there must be one; PendingHttp gives the number. It leaves
// the queue before its callback runs without the lock, so the callback can send a new request,
// which joins at the end.
void FakeHostServices::CompleteHttp(int result, int status, const HostHttpHeaderPair* headers,
                                    const void* body, std::size_t length, const char* message) {
  Pending pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending = http_.front();
    http_.erase(http_.begin());
  }
  OnHostThread([&] {
    reinterpret_cast<HostHttpBoolCallback>(pending.callback)(pending.context, result, status, headers,
                                                         body, length, message);
  });
}

// Works as CompleteHttp does, on the queue of file reads: oldest first, and at least one must be
// pending.
void FakeHostServices::CompleteRead(int ok, const void* data, std::size_t length,
                                    const char* message) {
  Pending pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending = reads_.front();
    reads_.erase(reads_.begin());
  }
  OnHostThread([&] {
    reinterpret_cast<HostFileReadCallback>(pending.callback)(pending.context, ok, data, length,
                                                             message);
  });
}

// Offers a connection to each live TCP object, which must have been given its callbacks by a
// listen entry. Returns the last answer, or -1 when there is no such object.
int FakeHostServices::Accept(std::uint64_t a, std::uint64_t b, int c) {
  int result = -1;
  for (Object* object : LiveObjects(0xe8)) {
    OnHostThread([&] {
      result = reinterpret_cast<HostServerAcceptCallback>(object->callback)(object->context, a, b, c);
    });
  }
  return result;
}

void FakeHostServices::ServerError(int a, int b, const char* text, std::size_t length) {
  for (Object* object : LiveObjects(0xe8)) {
    OnHostThread([&] {
      reinterpret_cast<HostServerErrorCallback>(object->callback2)(object->context, a, b, text,
                                                                   length);
    });
  }
}

// Reaches each live event socket; the callback comes from evsock_open, so that call has to come
// first.
void FakeHostServices::SocketEvent(int event, const void* data, std::size_t length) {
  for (Object* object : LiveObjects(0x110)) {
    OnHostThread([&] {
      reinterpret_cast<HostEventSocketCallback>(object->callback)(object->context, event, data,
                                                                  length);
    });
  }
}

void FakeHostServices::SetAddress(const void* address, int length) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto* bytes = static_cast<const unsigned char*>(address);
  // Copies the bytes, so LastAddress still works after the caller's buffer is gone.
  address_.assign(bytes, bytes + length);
}

std::vector<unsigned char> FakeHostServices::LastAddress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return address_;
}
