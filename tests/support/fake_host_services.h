// FakeHostServices: a HostServicesTable of the test's own, in place of the host's.
//
// Every entry records its call as one line: the entry's offset, then its arguments,
// with host objects named #1, #2, ... in creation order over all kinds ("null" for a
// null object) and "-> #n" for what a create entry returned. A null object handed to
// any entry but a create entry fails the running test, as it would crash a host:
//
//   FakeHostServices host;                      // version 7, every entry present
//   CHostServices services(host.Table(), host.Handle(), "inst");
//   auto timer = services.CreateTimer([] {}, true);
//   timer->Start(10);
//   host.Calls();   // {"+0x48 1 -> #1", "+0x58 #1 10"}
//
// The table is filled byte by byte at the offsets below, not through the struct's
// member names, so a member at the wrong offset shows as a wrong call.
//
// Like a real host, timers and manual events fire from threads of their own (one per
// object), and deleting an object waits for a callback in flight and ends its thread:
// after a delete entry has returned, that object calls back no more.
//   host.Tick(1)            fires timer #1 once on its thread and waits (false when
//                           it is not started)
//   host.TickAside(1)       fires timer #1 once on a new thread and returns at once, as
//                           a host whose timer ticks overlap (a thread pool) does;
//                           deleting the timer waits for such ticks too
//   host.WaitTicksAside(1, n, d) waits, at most d, until no more than n of the ticks
//                           fired aside still run (false when more still do)
//   host.FreeRun(true)      every started timer fires over and over
//   host.WaitEvents()       waits until every manual event set so far has fired
//   host.RunOnThreadOf(1, f) runs f on timer #1's thread
// The other services call back only when the test drives them (Notify, CompleteHttp,
// CompleteRead, Accept, ServerError, SocketEvent), on a thread of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugqrnl/plugqrnl_abi.h"

class FakeHostServices {
 public:
  explicit FakeHostServices(std::uint8_t version = 7);
  ~FakeHostServices();
  FakeHostServices(const FakeHostServices&) = delete;
  FakeHostServices& operator=(const FakeHostServices&) = delete;

  const HostServicesTable* Table() const;
  void* Handle() { return this; }

  // Takes an entry out of the table (a null pointer), or sets the version byte.
  void Remove(std::size_t offset);
  void SetVersion(std::uint8_t version);
  // Create entries of these offsets return null from now on.
  void FailCreate(std::size_t offset);

  std::vector<std::string> Calls() const;
  void ClearCalls();
  // How many recorded calls begin with `prefix` (such as "+0x58").
  std::size_t Count(const std::string& prefix) const;

  // Timers and manual events.
  bool Tick(int id);
  bool TickAside(int id);
  bool WaitTicksAside(int id, int still_running, std::chrono::milliseconds deadline);
  void FreeRun(bool on);
  void WaitEvents();
  int EventFires(int id) const;
  int TimerFires(int id) const;
  // Runs `work` on the thread of timer or event `id` and waits for it.
  void RunOnThreadOf(int id, const std::function<void()>& work);
  // The ids of live objects made by the entry at `offset`, in creation order.
  std::vector<int> Live(std::size_t offset) const;

  // File notifiers: every live notifier reports (kind, path) on a thread of its own;
  // null path allowed. Returns how many notifiers reported.
  int Notify(int kind, const PluginWChar* path);

  // The sends, reads and listens that wait for the test, oldest first.
  std::size_t PendingHttp() const;
  void CompleteHttp(int result, int status, const HostHttpHeaderPair* headers, const void* body,
                    std::size_t length, const char* message);
  std::size_t PendingReads() const;
  void CompleteRead(int ok, const void* data, std::size_t length, const char* message);
  int Accept(std::uint64_t a, std::uint64_t b, int c);
  void ServerError(int a, int b, const char* text, std::size_t length);
  void SocketEvent(int event, const void* data, std::size_t length);
  // The raw address of the last +0x100 call.
  std::vector<unsigned char> LastAddress() const;

  // The entries' side, used by the table's functions in the .cpp.
  struct Object;
  using AnyCallback = void (*)();
  struct Pending {
    AnyCallback callback;
    void* context;
  };
  void Record(std::string line);
  // A new object of the create entry at `offset`; null when that entry fails.
  Object* NewObject(std::size_t offset, AnyCallback callback, void* context);
  // "#n" for a live object, "null", or "#?" for anything else.
  std::string Name(void* object);
  void DeleteObject(void* object);
  void PushHttp(Pending pending);
  void PushRead(Pending pending);
  void SetAddress(const void* address, int length);
  bool FreeRunning() const { return free_run_.load(); }

 private:
  std::vector<Object*> LiveObjects(std::size_t offset) const;
  // The live object `id`, or null.
  Object* Find(int id) const;

  alignas(8) unsigned char raw_[sizeof(HostServicesTable)];
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<int, std::unique_ptr<Object>> objects_;
  int next_id_ = 1;
  std::atomic<bool> free_run_{false};
  std::vector<std::size_t> failing_;
  std::vector<Pending> http_, reads_;
  std::vector<unsigned char> address_;
};
