/*
 * Keeps track of the live instances and holds the process-wide test switches. Each instance is
 * entered twice: in a vector that control calls search under the mutex, and in an array of atomic
 * slots that a feed scans without a lock. Registering and unregistering update both under the
 * mutex. The exported test calls mostly look up a handle here and pass the request on to its
 * instance.
 */
#include "registry.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "call_gate.h"
#include "instance.h"
#include "journal.h"
#include "standin_test_api.h"

namespace {
std::mutex g_mutex;
std::vector<Instance*> g_live;
int g_next_serial = 1;
std::atomic<unsigned> g_failures{0};
// A host process has no way to call qrnlTestPauseSenders: its end-to-end tests hold
// the senders through the environment instead.
bool SendersHeldByEnvironment() {
  const char* value = std::getenv("QRNL_STANDIN_HOLD_SENDERS");
  // Unset, empty and "0" leave the senders running; another value, such as "1", holds them.
  return value && *value && std::string(value) != "0";
}
// The environment is read once, during static initialization; later calls to qrnlTestPauseSenders
// or qrnlTestReset override it.
std::atomic<bool> g_senders_paused{SendersHeldByEnvironment()};
std::optional<std::string> g_parting_log;  // under g_mutex
// The live instances again, for the feed: written under g_mutex, read without it.
// Slots below g_slots_used are scanned; a free slot is null.
std::atomic<Instance*> g_slots[kMaxLiveInstances];
std::atomic<int> g_slots_used{0};
}  // namespace

// Returns null when creation is set to fail or no slot is free; neither case uses up a serial
// number.
Instance* RegisterNewInstance() {
  if (FailureSwitch(QRNL_TEST_FAIL_CREATE)) return nullptr;
  std::lock_guard lock(g_mutex);
  int slot = 0;
  while (slot < kMaxLiveInstances && g_slots[slot].load(std::memory_order_relaxed)) ++slot;
  if (slot == kMaxLiveInstances) return nullptr;
  auto* instance = new Instance(g_next_serial++);
  g_live.push_back(instance);
  // The release store pairs with the acquire load in FindFedInstance, so a feed that finds the
  // pointer also sees the constructed instance.
  g_slots[slot].store(instance, std::memory_order_release);
  // The bound only grows. If slot 1 of three is freed, the next instance takes slot 1 and the
  // bound stays 3.
  if (slot >= g_slots_used.load(std::memory_order_relaxed))
    g_slots_used.store(slot + 1, std::memory_order_release);
  return instance;
}

// Only removes the entries; the instance is handed back to be destroyed after the lock is
// released, because ~Instance takes g_mutex through PartingLogLine. Clearing the slot does not
// wait for a feed that has already looked the instance up. An unknown handle, or one removed
// before, gives null.
Instance* UnregisterInstance(void* handle) {
  std::lock_guard lock(g_mutex);
  auto it = std::find(g_live.begin(), g_live.end(), static_cast<Instance*>(handle));
  if (it == g_live.end()) return nullptr;
  g_live.erase(it);
  for (auto& slot : g_slots)
    if (slot.load(std::memory_order_relaxed) == handle) slot.store(nullptr, std::memory_order_release);
  return static_cast<Instance*>(handle);
}

// The handle is compared but never dereferenced, so an unknown pointer simply yields null. Freed
// slots are null and cannot match, as a null handle has already been turned away.
Instance* FindFedInstance(void* handle) {
  if (!handle) return nullptr;
  const int used = g_slots_used.load(std::memory_order_acquire);
  for (int i = 0; i < used; ++i)
    if (Instance* instance = g_slots[i].load(std::memory_order_acquire); instance == handle)
      return instance;
  return nullptr;
}

Instance* FindInstance(void* handle) {
  if (!handle) return nullptr;
  std::lock_guard lock(g_mutex);
  auto it = std::find(g_live.begin(), g_live.end(), static_cast<Instance*>(handle));
  return it == g_live.end() ? nullptr : *it;
}

// "#?" marks a non-null handle that is not registered.
std::string HandleName(void* handle) {
  if (!handle) return "null";
  Instance* instance = FindInstance(handle);
  return instance ? instance->Name() : "#?";
}

bool FailureSwitch(unsigned flag) { return (g_failures.load() & flag) != 0; }

bool SendersPaused() { return g_senders_paused.load(); }

std::optional<std::string> PartingLogLine() {
  std::lock_guard lock(g_mutex);
  return g_parting_log;
}

QRNL_STANDIN_API void qrnlTestSetPartingLog(const char* text) {
  std::lock_guard lock(g_mutex);
  g_parting_log = text ? std::optional<std::string>(text) : std::nullopt;
}

QRNL_STANDIN_API void qrnlTestPauseSenders(int paused) { g_senders_paused.store(paused != 0); }

QRNL_STANDIN_API void qrnlTestSetFailures(unsigned flags) { g_failures.store(flags); }

// The helpers come first because they do not need g_mutex. Instances still alive stay registered
// while serials restart at 1, so a new instance can then share a name with an old one.
QRNL_STANDIN_API void qrnlTestReset() {
  JournalClear();
  g_failures.store(0);
  ReleaseHeldCalls();
  g_senders_paused.store(false);
  SetConfiguredInterfaces(nullptr);
  std::lock_guard lock(g_mutex);
  g_next_serial = 1;
  g_parting_log.reset();
}

QRNL_STANDIN_API int qrnlTestLiveInstances() {
  std::lock_guard lock(g_mutex);
  return static_cast<int>(g_live.size());
}

QRNL_STANDIN_API void qrnlTestSetInterfaces(const char* names) { SetConfiguredInterfaces(names); }

// -1 means an unknown handle, which keeps it apart from a live instance that has been fed nothing.
QRNL_STANDIN_API long long qrnlTestFedFrames(void* handle) {
  Instance* instance = FindInstance(handle);
  return instance ? instance->FedFrames() : -1;
}

QRNL_STANDIN_API long long qrnlTestFedChunks(void* handle) {
  Instance* instance = FindInstance(handle);
  return instance ? instance->FedChunks() : -1;
}

QRNL_STANDIN_API long long qrnlTestDroppedDatagrams(void* handle) {
  Instance* instance = FindInstance(handle);
  return instance ? instance->DroppedDatagrams() : -1;
}

QRNL_STANDIN_API void qrnlTestFlushDatagrams(void* handle) {
  if (Instance* instance = FindInstance(handle)) instance->FlushDatagrams();
}

// Reports the fullest queue. Instances without a queue answer -1 and are passed over: -1, 5 and 3
// give 3. g_mutex is held while each destination_mutex_ is taken, so code holding the latter must
// not ask for g_mutex.
QRNL_STANDIN_API int qrnlTestSendQueueRoom() {
  std::lock_guard lock(g_mutex);
  int room = -1;
  for (Instance* instance : g_live) {
    const int free_cells = instance->SendQueueRoom();
    if (free_cells >= 0 && (room < 0 || free_cells < room)) room = free_cells;
  }
  return room;
}

// 1 says that the handle was found, not that the line was delivered: QueueLog discards it when no
// callback is set.
QRNL_STANDIN_API int qrnlTestEmitLog(void* handle, int type, const char* text) {
  Instance* instance = FindInstance(handle);
  if (!instance) return 0;
  instance->QueueLog(type, text);
  return 1;
}

QRNL_STANDIN_API void qrnlTestFlushLog(void* handle) {
  if (Instance* instance = FindInstance(handle)) instance->FlushLog();
}

// Gives 1 only if the handle is live and an RDS callback was set and called.
QRNL_STANDIN_API int qrnlTestEmitRds(void* handle, unsigned char value) {
  Instance* instance = FindInstance(handle);
  return instance && instance->EmitRds(value) ? 1 : 0;
}
